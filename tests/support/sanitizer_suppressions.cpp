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
    "race:libjavascriptcoregtk-4.1.so\n"
    // GLib, GObject and GIO: the memory and descriptors they hand between
    // their own threads (main contexts, signal lists, the task pool, wake-up
    // descriptors) are guarded by GLib's futex-based locks, which the
    // sanitizer cannot see. The calls these libraries make themselves (free,
    // read, close...) are not checked; every access of our code stays
    // checked, also on the threads their loops run, and our hand-overs
    // through a main context are stated to the sanitizer where we post
    // (platform/cef/task_thread.cpp).
    "called_from_lib:libglib-2.0.so.0\n"
    "called_from_lib:libgobject-2.0.so.0\n"
    "called_from_lib:libgio-2.0.so.0\n";

// GLib releases its recursive locks by a tail call, so the sanitizer takes
// the unlock for the calling library's (GDK, GTK, Pango, the TLS module...),
// while the lock, taken inside GLib, was not checked: every such lock would
// be reported as unlocked without being locked. Reports of misused locks are
// therefore off; races stay on.
constexpr const char kThreadOptions[] = "report_mutex_bugs=0";

// Lifetime caches that a system library allocates once and never frees.
constexpr const char kLeakSuppressions[] =
    // fontconfig: its pattern and font-set caches.
    "leak:libfontconfig.so\n"
    // JavaScriptCore: its allocator's tables.
    "leak:libjavascriptcoregtk-4.1.so\n";

[[maybe_unused]] void WriteAndPass(const std::string& folder, const char* name, const char* text,
                                   const char* optionsVariable, const char* moreOptions) {
  const std::string path = folder + "/" + name;
  std::ofstream(path) << text;
  const char* options = std::getenv(optionsVariable);
  std::string value = options != nullptr ? options : "";
  if (!value.empty()) value += ':';
  if (moreOptions[0] != '\0') value += std::string(moreOptions) + ':';
  value += "suppressions=" + path;
  setenv(optionsVariable, value.c_str(), 1);
}

}  // namespace

namespace testing_support {

void PassSanitizerSuppressionsToChildren([[maybe_unused]] const std::string& folder) {
#if defined(RIDOR_TEST_ASAN)
  WriteAndPass(folder, "lsan.supp", kLeakSuppressions, "LSAN_OPTIONS", "");
#elif defined(RIDOR_TEST_TSAN)
  WriteAndPass(folder, "tsan.supp", kThreadSuppressions, "TSAN_OPTIONS", kThreadOptions);
#endif
}

}  // namespace testing_support

// Read by the sanitizer runtimes of the test programs themselves.
extern "C" const char* __tsan_default_suppressions() { return kThreadSuppressions; }
extern "C" const char* __lsan_default_suppressions() { return kLeakSuppressions; }
#if defined(RIDOR_TEST_TSAN)
extern "C" const char* __tsan_default_options() { return kThreadOptions; }
#endif
#if defined(RIDOR_TEST_ASAN)
// The fake-device tests run with umockdev's preload library ahead of the
// sanitizer runtime (umockdev-wrapper puts it first); the runtime works so,
// it only refuses by default.
extern "C" const char* __asan_default_options() { return "verify_asan_link_order=0"; }
#endif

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
