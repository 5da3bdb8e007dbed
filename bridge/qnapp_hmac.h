#pragma once
// QnApp.HMAC: HMAC-SHA1 of a page's text under the deployment's key. The key
// is a setting of the shipped Set.ini, so that each deployment sets the key
// its servers expect without a new build:
//   [ScriptBridge] HmacKey=<32 hexadecimal digits: 16 key bytes>
// Missing, or not 32 hexadecimal digits: the built-in key.
#include <string>
#include <string_view>

// The key text to use: the setting's when it is well-formed, else the
// built-in one.
std::string QnAppHmacKeyText();

// The 20-byte digest as 40 upper-case hexadecimal digits.
std::string QnAppHmac(std::string_view input, std::string_view keyText);
