/*
 * Byte encodings and a digest helper built on OpenSSL's EVP encode and digest calls; every input
 * and output is raw bytes held in std::string.
 */
#include "iprotect/codec.h"

#include <openssl/evp.h>

#include <cctype>
#include <memory>
#include <string>

namespace iprotect {

// Each byte becomes two digits, high nibble first, so byte 0x3A gives "3A" and the output is twice
// the input length.
std::string HexUpper(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const unsigned char b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0F]);
  }
  return hex;
}

std::string Base64(std::string_view bytes) {
  // The buffer holds four characters for each started group of three bytes, plus one for the NUL
  // that EVP_EncodeBlock writes. Five bytes give 8 + 1 = 9, which is then cut to the 8 characters
  // returned.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(n);
  return text;
}

std::optional<std::string> FromBase64(std::string_view text) {
  std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> ctx(EVP_ENCODE_CTX_new(), EVP_ENCODE_CTX_free);
  // Empty text answers nothing rather than an empty byte string.
  if (!ctx || text.empty()) return std::nullopt;
  // Decoded output is always shorter than its text, so a buffer of the text's size is enough.
  std::string bytes(text.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(bytes.data());
  int n = 0;
  int tail = 0;
  EVP_DecodeInit(ctx.get());
  if (EVP_DecodeUpdate(ctx.get(), out, &n, reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<int>(text.size())) < 0 ||
      EVP_DecodeFinal(ctx.get(), out + n, &tail) != 1) {
    return std::nullopt;
  }
  bytes.resize(n + tail);
  return bytes;
}

std::optional<std::string> DigestHex(std::string_view name, std::string_view bytes) {
  const std::string digestName(name);
  const EVP_MD* md = EVP_get_digestbyname(digestName.c_str());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (md == nullptr || EVP_Digest(bytes.data(), bytes.size(), digest, &size, md, nullptr) != 1) {
    return std::nullopt;
  }
  std::string hex = HexUpper(std::string_view(reinterpret_cast<char*>(digest), size));
  // The upper-case hex is folded to lower case, so "3A" comes back as "3a".
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

}  // namespace iprotect
