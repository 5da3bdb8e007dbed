#include "core/http_session_settings.h"

#include <chrono>

#include "core/config_info.h"
#include "core/paths.h"
#include "win32/code_page.h"

namespace {
constexpr int kDefaultTimeoutMs = 60000;
}  // namespace

std::string GetCaBundleFile() {
  g_programConfig->Load();
  std::wstring path = g_programConfig->GetText(ConfigKey::CaBundle);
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
