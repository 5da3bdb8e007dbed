/*
 * Reads the network settings of the program configuration anew on each call and turns them into
 * session options: a CA bundle path made absolute against the module folder, a download cap in
 * bytes, and one time-out shared by connecting, sending and receiving.
 */
#include "core/http_session_settings.h"

#include <chrono>

#include "core/config_info.h"
#include "core/paths.h"
#include "win32/code_page.h"

namespace {
constexpr int kDefaultTimeoutMs = 60000;
constexpr int kDefaultMaxDownloadMb = 512;
}  // namespace

std::string GetCaBundleFile() {
  g_programConfig->Load();
  std::wstring path = g_programConfig->GetText(ConfigKey::CaBundle);
  if (path.empty()) return {};
  // A path not starting with '/' is taken as relative and prefixed with the module folder.
  if (path.front() != L'/') path = GetModuleDir() + path;
  return win32::NativePath(path);
}

std::uint64_t GetMaxDownloadBytes() {
  g_programConfig->Load();
  const int mb = g_programConfig->GetNumber(ConfigKey::MaxDownloadMb);
  // Widened before the shift so large settings cannot overflow int; the default gives 512 << 20 =
  // 536870912 bytes.
  return static_cast<std::uint64_t>(mb > 0 ? mb : kDefaultMaxDownloadMb) << 20;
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
