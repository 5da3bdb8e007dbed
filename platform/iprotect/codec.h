#pragma once
// Byte encodings and digests the library's ciphers and key checks use.
#include <optional>
#include <string>
#include <string_view>

namespace iprotect {

std::string HexUpper(std::string_view bytes);
std::string Base64(std::string_view bytes);
// Nothing for text that is not base64.
std::optional<std::string> FromBase64(std::string_view text);
// The digest as lower-case hex; `name` is an OpenSSL digest name ("SHA256").
// Nothing for a digest the crypto library does not know.
std::optional<std::string> DigestHex(std::string_view name, std::string_view bytes);

}  // namespace iprotect
