// Forwarding functions of the tests' library, written as the program's are.
#include "test_library.h"

#include "dynload/lazy_library.h"
#include "test_library_forward.h"

namespace dynload_test {

constinit dynload::LazyLibrary g_testLibrary{DYNLOAD_TEST_LIBRARY};

}  // namespace dynload_test

using dynload_test::g_testLibrary;

extern "C" {

int dynload_test_add(int a, int b) { return DYNLOAD_REAL(g_testLibrary, dynload_test_add)(a, b); }

int dynload_test_multiply(int a, int b) { return DYNLOAD_REAL(g_testLibrary, dynload_test_multiply)(a, b); }

int dynload_test_add_twice(int a, int b) { return DYNLOAD_REAL(g_testLibrary, dynload_test_add_twice)(a, b); }

int dynload_test_missing(void) { return DYNLOAD_REAL(g_testLibrary, dynload_test_missing)(); }

}  // extern "C"
