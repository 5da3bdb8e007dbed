// p11-kit's functions the program calls, opened on first use (the first
// USB-key operation) rather than at every start.
#include <p11-kit/p11-kit.h>
#include <p11-kit/pkcs11.h>

#include "dynload/lazy_library.h"

namespace {
constinit dynload::LazyLibrary g_p11kit{RIDOR_SONAME_P11KIT};
}  // namespace

extern "C" {

// The p11-kit proxy's function list: p11-kit itself is the module that
// reaches every token of the system's registered modules.
CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) { return DYNLOAD_REAL(g_p11kit, C_GetFunctionList)(list); }

CK_FUNCTION_LIST* p11_kit_module_load(const char* path, int flags) {
  return DYNLOAD_REAL(g_p11kit, p11_kit_module_load)(path, flags);
}

CK_RV p11_kit_module_initialize(CK_FUNCTION_LIST* module) {
  return DYNLOAD_REAL(g_p11kit, p11_kit_module_initialize)(module);
}

CK_RV p11_kit_module_finalize(CK_FUNCTION_LIST* module) {
  return DYNLOAD_REAL(g_p11kit, p11_kit_module_finalize)(module);
}

const char* p11_kit_strerror(CK_RV rv) { return DYNLOAD_REAL(g_p11kit, p11_kit_strerror)(rv); }

}  // extern "C"
