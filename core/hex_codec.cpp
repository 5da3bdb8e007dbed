/*
 * Converts between bytes and hex text; decoding maps each character pair to a byte, and encoding
 * writes two digits per byte.
 */
#include "core/hex_codec.h"

namespace {

unsigned char DigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  // Any other character reads as 0, so "G1" decodes to 0x01.
  return 0;
}

}  // namespace

std::vector<unsigned char> HexDecode(std::string_view hex) {
  // Odd lengths drop the last character: "ABC" gives one byte, 0xAB.
  std::vector<unsigned char> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<unsigned char>(DigitValue(hex[2 * i]) << 4 | DigitValue(hex[2 * i + 1]));
  }
  return bytes;
}

std::vector<unsigned char> HexToBytes(std::string_view hex) {
  std::vector<unsigned char> bytes = HexDecode(hex);
  // The extra zero lets callers use the bytes as a C string.
  bytes.push_back(0);
  return bytes;
}

std::string HexEncode(std::span<const unsigned char> bytes, HexCase letters) {
  const char* const kDigits = letters == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    hex[2 * i] = kDigits[bytes[i] >> 4];
    hex[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return hex;
}
