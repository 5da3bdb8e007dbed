#include "core/http_session_settings.h"

#include <chrono>

#include "core/paths.h"
#include "win32/code_page.h"
#include "win32/profile.h"

namespace {
constexpr int kDefaultTimeoutMs = 60000;
constexpr win32::DWORD kPathChars = 1024;
}  // namespace

std::string GetCaBundleFile() {
  std::wstring path = win32::GetPrivateProfileStringW(L"Network", L"CaBundle", L"", kPathChars,
                                                      GetModuleDirFilePath(L"Set.ini"));
  if (path.empty()) return {};
  if (path.front() != L'/') path = GetModuleDir() + path;
  return win32::NativePath(path);
}

net::SessionOptions MakeSessionOptions(int timeoutMs, int connectRetries) {
  const std::chrono::milliseconds timeout(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs);
  return net::SessionOptions{
      .connectTimeout = timeout,
      .sendTimeout = timeout,
      .receiveTimeout = timeout,
      .connectRetries = connectRetries,
      .caBundleFile = GetCaBundleFile(),
  };
}
