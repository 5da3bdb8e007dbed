#include "dynload/lazy_library.h"

#include <dlfcn.h>

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dynload {

void* LazyLibrary::Handle(const char** reason) {
  std::call_once(opened_, [this] {
    // Local: the library's symbols serve only its own forwarding functions
    // (and the libraries it needs), never other libraries' look-ups.
    handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* error = dlerror();
      std::snprintf(openError_, sizeof openError_, "%s", error ? error : "cannot be opened");
    }
  });
  if (!handle_ && reason) *reason = openError_;
  return handle_;
}

void* LazyLibrary::FindSymbol(const char* symbol, const char** reason) {
  void* handle = Handle(reason);
  if (!handle) return nullptr;
  lookups_.fetch_add(1, std::memory_order_relaxed);
  dlerror();
  // dlsym on the library's own handle searches it and what it needs: a
  // program that defines the same name (these forwarding functions) is
  // not in that scope, so this finds the library's definition.
  void* address = dlsym(handle, symbol);
  if (!address && reason) *reason = "symbol not found";
  return address;
}

void* LazyLibrary::RequireSymbol(const char* symbol) {
  const char* reason = nullptr;
  void* address = FindSymbol(symbol, &reason);
  if (address) return address;
  // The process cannot go on without a function it was built to call; a
  // library missing at the start would have ended it the same way.
  std::fprintf(stderr, "%s: error while loading %s (for %s): %s\n", program_invocation_short_name, soname_, symbol,
               reason ? reason : "unknown reason");
  std::fflush(stderr);
  std::_Exit(127);
}

}  // namespace dynload
