#include "bridge/qnapp_hmac.h"

#include <algorithm>
#include <cstdio>

#include "core/config_info.h"
#include "core/hex_codec.h"
#include "core/hmac_sha1.h"
#include "core/logger.h"
#include "win32/code_page.h"
#include "win32/profile.h"

namespace {

constexpr char kBuiltInKey[] = "5A3C91E07B4D26F8C1A95E3370BD4F12";
constexpr std::size_t kKeyDigits = 32;
constexpr std::size_t kDigestBytes = 20;

bool IsKeyText(std::string_view text) {
  return text.size() == kKeyDigits && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

}  // namespace

std::string QnAppHmacKeyText() {
  const std::string setting = win32::WideToUtf8(win32::GetPrivateProfileStringW(
      L"ScriptBridge", L"HmacKey", L"", static_cast<win32::DWORD>(kKeyDigits + 2), g_programConfig->GetPath()));
  if (IsKeyText(setting)) return setting;
  // The key itself never goes to the log.
  if (!setting.empty()) WriteLog(L"QnAppHmacKeyText", L"[ScriptBridge] HmacKey is not 32 hexadecimal digits");
  return kBuiltInKey;
}

std::string QnAppHmac(std::string_view input, std::string_view keyText) {
  const std::vector<unsigned char> key = HexDecode(keyText);
  unsigned char digest[kDigestBytes];
  HmacSha1(digest, key.data(), key.size(), reinterpret_cast<const unsigned char*>(input.data()), input.size(),
           sizeof digest);
  std::string hex;
  char pair[3];
  for (unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02X", byte);
    hex += pair;
  }
  return hex;
}
