#include "win32/module.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "win32/code_page.h"

namespace win32 {
namespace {

std::mutex g_moduleMutex;
std::wstring g_moduleOverride;

std::wstring WithSlash(std::wstring path) {
  if (path.empty() || path.back() != L'/') path.push_back(L'/');
  return path;
}

// An XDG base folder: the variable when it holds an absolute path, else
// $HOME + fallback.
std::wstring XdgFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return WithSlash(Utf8ToWideLossy(value));
  const char* home = std::getenv("HOME");
  std::string base = (home != nullptr && home[0] == '/') ? home : "/";
  if (base.back() != '/') base.push_back('/');
  return WithSlash(Utf8ToWideLossy(base + fallback));
}

// Creates the folder and any missing parent (mode 0700, as the XDG base
// folders are made), the way the roaming profile folder always exists on
// Windows. Failures are left to whoever writes into it.
void EnsureFolder(const std::wstring& folder) {
  const std::string path = WideToUtf8(folder);
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
  }
  mkdir(path.c_str(), 0700);
}

}  // namespace

std::wstring GetModuleFileNameW() {
  {
    std::lock_guard lock(g_moduleMutex);
    if (!g_moduleOverride.empty()) return g_moduleOverride;
  }
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return Utf8ToWideLossy(std::string_view(buffer, static_cast<std::size_t>(n)));
}

void SetHostExecutable(const std::wstring& path) {
  std::lock_guard lock(g_moduleMutex);
  g_moduleOverride = path;
}

void SetModuleFileNameForTesting(const std::wstring& path) { SetHostExecutable(path); }

std::wstring GetRoamingAppDataFolder() {
  std::wstring folder = XdgFolder("XDG_DATA_HOME", ".local/share");
  EnsureFolder(folder);
  return folder;
}

std::wstring GetUserCacheFolder() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }

}  // namespace win32
