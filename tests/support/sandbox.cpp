#include "support/sandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace testing_support {
namespace {
std::string g_root;

void MakeAndSet(const char* variable, const std::string& path) {
  std::filesystem::create_directories(path);
  chmod(path.c_str(), 0700);
  setenv(variable, path.c_str(), 1);
}
}  // namespace

void EnterSandbox() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/ridor-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  g_root = pattern;
  MakeAndSet("HOME", g_root + "/home");
  MakeAndSet("XDG_DATA_HOME", g_root + "/home/.local/share");
  MakeAndSet("XDG_CONFIG_HOME", g_root + "/home/.config");
  MakeAndSet("XDG_CACHE_HOME", g_root + "/home/.cache");
  MakeAndSet("XDG_STATE_HOME", g_root + "/home/.local/state");
  MakeAndSet("XDG_RUNTIME_DIR", g_root + "/run");
  MakeAndSet("TMPDIR", g_root + "/tmp");
  setenv("RIDOR_REGISTRY", (g_root + "/registry.ini").c_str(), 1);
  // The machine's proxy must not carry loopback test traffic away.
  for (const char* variable : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                               "ALL_PROXY", "NO_PROXY"}) {
    unsetenv(variable);
  }
  // No session bus and no accessibility bridge: a bus shared between test
  // processes outlives them, and GTK and WebKit must not reach the machine's.
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + g_root + "/run/no-session-bus").c_str(), 1);
}

const std::string& SandboxRoot() { return g_root; }

void LeaveSandbox() {
  if (g_root.empty() || std::getenv("RIDOR_KEEP_TEST_DIRS") != nullptr) return;
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
}

}  // namespace testing_support

// For the ThreadSanitizer build of the tests: races reported inside system
// libraries that are not instrumented, whose own synchronisation (atomics,
// lock-free allocators) is invisible to the sanitizer. Pango initialises
// fontconfig on a thread of its own while GTK already uses it; WebKit and
// JavaScriptCore run their own threads in the browser process. GLib is left
// out on purpose: suppressing it would hide races of our own code that pass
// through its main loops.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\n"
         "race:libwebkit2gtk-4.1.so\n"
         "race:libjavascriptcoregtk-4.1.so\n";
}

// For the AddressSanitizer build: fontconfig keeps its pattern caches and
// JavaScriptCore its allocator's tables for the life of the process and never
// free them; those are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n";
}
