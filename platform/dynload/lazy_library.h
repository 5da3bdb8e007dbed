#pragma once
// A shared library opened on the first call of one of its functions instead
// of at the program's start. Libraries only some features need (printing,
// downloads, packages, the tray) are reached through forwarding functions of
// their own names (the *_forward.cpp files beside this one): the program
// links those instead of the libraries, so the dynamic loader neither loads
// nor relocates them, nor what they pull in, before they are used.
//
// A library that cannot be opened, or lacks a function, ends the process
// with a line naming both (`RequireSymbol`), as a missing library would
// have ended its start: the libraries are dependencies of the package.
#include <atomic>
#include <mutex>

namespace dynload {

class LazyLibrary {
 public:
  // `soname` is what dlopen is given (a soname, or a path); it must outlive
  // the object. Nothing is opened here, so objects may be constinit globals.
  explicit constexpr LazyLibrary(const char* soname) noexcept : soname_(soname) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  const char* soname() const noexcept { return soname_; }

  // The library's handle, opened (RTLD_NOW | RTLD_LOCAL) by the first caller
  // of any thread and then kept for the process's life; nullptr when it
  // could not be opened, with the loader's reason in `reason` (when given).
  void* Handle(const char** reason = nullptr);

  // The address of `symbol` in this library (and the libraries it needs),
  // never in the program or libraries loaded before it; nullptr with the
  // reason when the library or the symbol is missing. Any thread.
  void* FindSymbol(const char* symbol, const char** reason = nullptr);

  // FindSymbol, or a line on standard error naming the library, the symbol
  // and the reason and the end of the process (status 127).
  void* RequireSymbol(const char* symbol);

  // How many symbols were looked up so far: forwarding functions look theirs
  // up once, whatever the number of calls and threads.
  int lookups() const noexcept { return lookups_.load(std::memory_order_relaxed); }

 private:
  const char* soname_;
  std::once_flag opened_;
  void* handle_ = nullptr;
  // The loader's message, kept when the open failed (dlerror's is per thread).
  char openError_[512] = {};
  std::atomic<int> lookups_{0};
};

// The symbol's address as the function type of its declaration.
template <typename Function>
Function Require(LazyLibrary& library, const char* symbol) {
  return reinterpret_cast<Function>(library.RequireSymbol(symbol));
}

}  // namespace dynload

// Inside a forwarding function: `function`'s address in `library`, looked up
// on the first call (thread-safe static) and kept. The forwarding function is
// declared by the library's own header with C linkage and is defined in an
// extern "C" block, so a definition whose signature differs from the header's
// does not compile.
#define DYNLOAD_REAL(library, function)                                                   \
  ([]() noexcept {                                                                        \
    static const auto real = ::dynload::Require<decltype(&function)>(library, #function); \
    return real;                                                                          \
  }())
