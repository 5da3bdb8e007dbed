#include "support/sandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/sanitizer_suppressions.h"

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
  for (const char* variable :
       {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"}) {
    unsetenv(variable);
  }
  // No session bus and no accessibility bridge: a bus shared between test
  // processes outlives them, and GTK and WebKit must not reach the machine's.
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + g_root + "/run/no-session-bus").c_str(), 1);
  PassSanitizerSuppressionsToChildren(g_root);
}

const std::string& SandboxRoot() { return g_root; }

void LeaveSandbox() {
  if (g_root.empty() || std::getenv("RIDOR_KEEP_TEST_DIRS") != nullptr) return;
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
}

}  // namespace testing_support
