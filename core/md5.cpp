#include "core/md5.h"

#include <cstring>

namespace {

inline std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline std::uint32_t Load32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void Transform(std::uint32_t state[4], const unsigned char block[64]) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = Load32(block + 4 * i);
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t f;
    int g;
    const int round = i / 16;
    switch (round) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (d & b) | (~d & c); g = (5 * i + 1) & 15; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
      default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
    }
    const std::uint32_t next = b + Rotl(a + f + kT[i] + x[g], kS[round][i & 3]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void Md5Update(Md5Context& context, const void* data, std::size_t length) {
  const auto* input = static_cast<const unsigned char*>(data);
  context.finalized = false;
  std::size_t index = (context.count[0] >> 3) & 0x3F;
  const std::uint64_t bits = (static_cast<std::uint64_t>(context.count[1]) << 32 | context.count[0]) +
                             (static_cast<std::uint64_t>(length) << 3);
  context.count[0] = static_cast<std::uint32_t>(bits);
  context.count[1] = static_cast<std::uint32_t>(bits >> 32);
  std::size_t i = 0;
  const std::size_t partLength = 64 - index;
  if (length >= partLength) {
    std::memcpy(context.buffer + index, input, partLength);
    Transform(context.state, context.buffer);
    for (i = partLength; i + 63 < length; i += 64) Transform(context.state, input + i);
    index = 0;
  }
  if (length > i) std::memcpy(context.buffer + index, input + i, length - i);
}

void Md5Final(Md5Context& context) {
  // The padding goes into a copy, so that the running state stays as it was.
  Md5Context copy = context;
  unsigned char lengthBytes[8];
  for (int i = 0; i < 8; ++i) {
    lengthBytes[i] = static_cast<unsigned char>(context.count[i / 4] >> (8 * (i % 4)));
  }
  static constexpr unsigned char kPadding[64] = {0x80};
  const std::size_t index = (context.count[0] >> 3) & 0x3F;
  Md5Update(copy, kPadding, index < 56 ? 56 - index : 120 - index);
  Md5Update(copy, lengthBytes, 8);
  for (int i = 0; i < 16; ++i) {
    context.digest[i] = static_cast<unsigned char>(copy.state[i / 4] >> (8 * (i % 4)));
  }
  context.finalized = true;
}

std::string Md5HexDigest(Md5Context& context) {
  if (!context.finalized) Md5Final(context);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = kDigits[context.digest[i] >> 4];
    text[2 * i + 1] = kDigits[context.digest[i] & 0xF];
  }
  return text;
}
