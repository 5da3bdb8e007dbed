#include "bridge/qnapp_hmac.h"

#include <algorithm>
#include <mutex>

#include "core/config_info.h"
#include "core/hex_codec.h"
#include "core/hmac_sha1.h"
#include "core/logger.h"
#include "win32/code_page.h"

namespace {

constexpr std::size_t kKeyDigits = 32;
constexpr std::size_t kDigestBytes = 20;

bool IsKeyText(std::string_view text) {
  return text.size() == kKeyDigits && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// The key as the shipped settings give it, once per process.
struct KeyOnce {
  std::mutex mutex;
  bool read = false;
  std::optional<std::string> key;
} g_key;

std::optional<std::string> ReadKeyText() {
  g_programConfig->Load();
  const std::string setting = win32::WideToUtf8(g_programConfig->GetText(ConfigKey::ScriptBridgeHmacKey));
  if (IsKeyText(setting)) return setting;
  // Why there is no key, never the key's text: a malformed value may still be
  // most of the real key.
  WriteLog(L"QnAppHmacKeyText", setting.empty() ? L"no [ScriptBridge] HmacKey in the shipped Set.ini: HMAC refused"
                                                : L"[ScriptBridge] HmacKey is not 32 hexadecimal digits: HMAC refused");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> QnAppHmacKeyText() {
  // The shipped Set.ini is the installation's and does not change while the
  // client runs: one read, not one per page call.
  std::lock_guard lock(g_key.mutex);
  if (!g_key.read) {
    g_key.key = ReadKeyText();
    g_key.read = true;
  }
  return g_key.key;
}

void ResetQnAppHmacKeyForTesting() {
  std::lock_guard lock(g_key.mutex);
  g_key.read = false;
  g_key.key.reset();
}

std::string QnAppHmac(std::string_view input, std::string_view keyText) {
  const std::vector<unsigned char> key = HexDecode(keyText);
  unsigned char digest[kDigestBytes];
  HmacSha1(digest, key.data(), key.size(), reinterpret_cast<const unsigned char*>(input.data()), input.size(),
           sizeof digest);
  return HexEncode(digest, HexCase::kUpper);
}
