#pragma once
// QnApp.HMAC: HMAC-SHA1 of a page's text under the deployment's key. The key
// is a setting of the shipped Set.ini only, so that each deployment sets the
// key its servers expect without a new build, and no copy of a key sits in
// the binary, where every installation would share it:
//   [ScriptBridge] HmacKey=<32 hexadecimal digits: 16 key bytes>
// The build puts the default key into the Set.ini beside the executable when
// that file names none.
#include <optional>
#include <string>
#include <string_view>

// The key text of the shipped settings, read at the first call of the
// process; none when the key is missing or not 32 hexadecimal digits (the
// log then says which, once, never the key itself).
std::optional<std::string> QnAppHmacKeyText();
// Makes the next call read the settings again (tests that change them).
void ResetQnAppHmacKeyForTesting();

// The 20-byte digest as 40 upper-case hexadecimal digits.
std::string QnAppHmac(std::string_view input, std::string_view keyText);
