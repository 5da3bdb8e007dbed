#include "support/sanitizer_suppressions.h"

#include <cstdlib>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
#define RIDOR_TEST_ASAN 1
#elif defined(__SANITIZE_THREAD__)
#define RIDOR_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RIDOR_TEST_ASAN 1
#elif __has_feature(thread_sanitizer)
#define RIDOR_TEST_TSAN 1
#endif
#endif

#if defined(RIDOR_TEST_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Each line names a system library that is not instrumented; the reason
// stands above it.
constexpr const char kThreadSuppressions[] =
    // fontconfig: Pango initialises it on a thread of its own while GTK
    // already uses it, under fontconfig's own atomics.
    "race:libfontconfig.so\n"
    // WebKit and JavaScriptCore: their own threads in the browser process,
    // synchronised by their own lock-free code.
    "race:libwebkit2gtk-4.1.so\n"
    "race:libjavascriptcoregtk-4.1.so\n";

// Lifetime caches that a system library allocates once and never frees.
constexpr const char kLeakSuppressions[] =
    // fontconfig: its pattern and font-set caches.
    "leak:libfontconfig.so\n"
    // JavaScriptCore: its allocator's tables.
    "leak:libjavascriptcoregtk-4.1.so\n";

[[maybe_unused]] void WriteAndPass(const std::string& folder, const char* name, const char* text,
                                   const char* optionsVariable) {
  const std::string path = folder + "/" + name;
  std::ofstream(path) << text;
  const char* options = std::getenv(optionsVariable);
  std::string value = options != nullptr ? options : "";
  if (!value.empty()) value += ':';
  value += "suppressions=" + path;
  setenv(optionsVariable, value.c_str(), 1);
}

}  // namespace

namespace testing_support {

void PassSanitizerSuppressionsToChildren([[maybe_unused]] const std::string& folder) {
#if defined(RIDOR_TEST_ASAN)
  WriteAndPass(folder, "lsan.supp", kLeakSuppressions, "LSAN_OPTIONS");
#elif defined(RIDOR_TEST_TSAN)
  WriteAndPass(folder, "tsan.supp", kThreadSuppressions, "TSAN_OPTIONS");
#endif
}

}  // namespace testing_support

// Read by the sanitizer runtimes of the test programs themselves.
extern "C" const char* __tsan_default_suppressions() { return kThreadSuppressions; }
extern "C" const char* __lsan_default_suppressions() { return kLeakSuppressions; }

#if defined(RIDOR_TEST_ASAN)
// The system libraries' constructors run before any code of ours, and what
// they allocate then is theirs for the process's life: GLib's first quark
// table, for one, is dropped without being freed once more names are made,
// on purpose (lock-free readers may still hold it). Leak checking of the
// main thread is paused from before the libraries load (the executable's
// pre-initialisers run first, after the sanitizer's own) until the
// executable's first constructor.
namespace {
void PauseLeakChecksWhileTheLibrariesLoad() { __lsan_disable(); }
__attribute__((section(".preinit_array"), used)) void (*g_pauseLeakChecks)() = PauseLeakChecksWhileTheLibrariesLoad;
__attribute__((constructor(101))) void ResumeLeakChecks() { __lsan_enable(); }
}  // namespace
#endif
