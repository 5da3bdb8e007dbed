/*
 * Converts bytes to standard base64 and back, and writes decoded text to a file. Encoding turns
 * each three bytes into four characters and pads a short last group with '='. Decoding skips
 * characters outside the alphabet, collects values in fours and lets padding end a group's data.
 */
#include "core/base64.h"

#include <fcntl.h>
#include <unistd.h>

#include "win32/code_page.h"

namespace {

int AlphabetValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // Padding gets its own value, 64, so EmitGroup can count the data characters before it.
  if (c == '=') return 64;  // padding
  return -1;
}

void EmitGroup(const int group[4], int count, std::vector<unsigned char>& out) {
  // Padding ends the data of a group: the bytes before it are whole.
  int dataChars = 0;
  while (dataChars < count && group[dataChars] != 64) ++dataChars;
  const unsigned value = (static_cast<unsigned>(dataChars > 0 ? group[0] : 0) << 18) |
                         (static_cast<unsigned>(dataChars > 1 ? group[1] : 0) << 12) |
                         (static_cast<unsigned>(dataChars > 2 ? group[2] : 0) << 6) |
                         static_cast<unsigned>(dataChars > 3 ? group[3] : 0);
  // Four data characters carry 24 bits, three bytes; three carry 18, two whole bytes; two carry
  // 12, one byte; a lone character yields nothing.
  const int bytes = dataChars == 4 ? 3 : dataChars == 3 ? 2 : dataChars == 2 ? 1 : 0;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (16 - 8 * i)));
}

}  // namespace

std::string Base64Encode(std::span<const unsigned char> bytes) {
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    const unsigned value = (static_cast<unsigned>(bytes[i]) << 16) |
                           (left > 1 ? static_cast<unsigned>(bytes[i + 1]) << 8 : 0u) |
                           (left > 2 ? static_cast<unsigned>(bytes[i + 2]) : 0u);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    // One last byte, 0x4D, gives 'TQ==': its 8 bits fill two characters and padding takes the
    // rest.
    out += left > 1 ? kAlphabet[(value >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[value & 63] : '=';
  }
  return out;
}

std::vector<unsigned char> Base64Decode(std::string_view text) {
  std::vector<unsigned char> out;
  out.reserve(text.size() / 4 * 3 + 3);
  int group[4];
  int count = 0;
  for (char c : text) {
    const int value = AlphabetValue(c);
    if (value < 0) continue;
    group[count++] = value;
    if (count == 4) {
      EmitGroup(group, 4, out);
      count = 0;
    }
  }
  // An unfinished group still yields its whole bytes, so unpadded text decodes too: 'TQ' gives one
  // byte.
  if (count > 0) EmitGroup(group, count, out);
  return out;
}

int Base64ToFile(const std::wstring& path, std::string_view text) {
  const int fd = open(win32::WideToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  // The buffer is the decoder's own, sized by what it decoded; the text's
  // length alone does not say how many bytes it holds (line breaks, padding
  // in odd places).
  const std::vector<unsigned char> bytes = Base64Decode(text);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    // A write that fails or makes no progress stops the loop, and the short count makes the result
    // 0.
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool closed = close(fd) == 0;
  return written == bytes.size() && closed ? 1 : 0;
}
