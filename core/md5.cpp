#include "core/md5.h"

#include <bit>
#include <cstring>

#include "core/hex_codec.h"

namespace {

inline std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The block is read with memcpy, which the compiler turns into plain loads
// whatever the input's alignment; on a big-endian machine the bytes are
// swapped to the little-endian words MD5 is defined on.
inline std::uint32_t Load32(const unsigned char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word;
}

// All 64 steps are written out: constants, shifts and message words are fixed
// at each step, so the hot loop has no branch and no table look-up. The round
// functions use the forms with the shortest dependency chains: F and G as a
// select through XOR/AND, G's two disjoint halves added instead of ORed so the
// second half does not wait for b.
// clang-format off
#define MD5_F(x, y, z) ((((y) ^ (z)) & (x)) ^ (z))
#define MD5_STEP_F(a, b, c, d, k, t, s) \
  a += MD5_F(b, c, d) + x[k] + (t); a = Rotl(a, s) + (b);
#define MD5_STEP_G(a, b, c, d, k, t, s) \
  a += x[k] + (t) + (~(d) & (c)); a += (b) & (d); a = Rotl(a, s) + (b);
#define MD5_STEP_H(a, b, c, d, k, t, s) \
  a += ((b) ^ (c) ^ (d)) + x[k] + (t); a = Rotl(a, s) + (b);
#define MD5_STEP_I(a, b, c, d, k, t, s) \
  a += ((c) ^ ((b) | ~(d))) + x[k] + (t); a = Rotl(a, s) + (b);

void Transform(std::uint32_t state[4], const unsigned char* blocks, std::size_t count) {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; count > 0; --count, blocks += 64) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = Load32(blocks + 4 * i);
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
    MD5_STEP_F(a, b, c, d, 0, 0xd76aa478u, 7) MD5_STEP_F(d, a, b, c, 1, 0xe8c7b756u, 12)
    MD5_STEP_F(c, d, a, b, 2, 0x242070dbu, 17) MD5_STEP_F(b, c, d, a, 3, 0xc1bdceeeu, 22)
    MD5_STEP_F(a, b, c, d, 4, 0xf57c0fafu, 7) MD5_STEP_F(d, a, b, c, 5, 0x4787c62au, 12)
    MD5_STEP_F(c, d, a, b, 6, 0xa8304613u, 17) MD5_STEP_F(b, c, d, a, 7, 0xfd469501u, 22)
    MD5_STEP_F(a, b, c, d, 8, 0x698098d8u, 7) MD5_STEP_F(d, a, b, c, 9, 0x8b44f7afu, 12)
    MD5_STEP_F(c, d, a, b, 10, 0xffff5bb1u, 17) MD5_STEP_F(b, c, d, a, 11, 0x895cd7beu, 22)
    MD5_STEP_F(a, b, c, d, 12, 0x6b901122u, 7) MD5_STEP_F(d, a, b, c, 13, 0xfd987193u, 12)
    MD5_STEP_F(c, d, a, b, 14, 0xa679438eu, 17) MD5_STEP_F(b, c, d, a, 15, 0x49b40821u, 22)
    MD5_STEP_G(a, b, c, d, 1, 0xf61e2562u, 5) MD5_STEP_G(d, a, b, c, 6, 0xc040b340u, 9)
    MD5_STEP_G(c, d, a, b, 11, 0x265e5a51u, 14) MD5_STEP_G(b, c, d, a, 0, 0xe9b6c7aau, 20)
    MD5_STEP_G(a, b, c, d, 5, 0xd62f105du, 5) MD5_STEP_G(d, a, b, c, 10, 0x02441453u, 9)
    MD5_STEP_G(c, d, a, b, 15, 0xd8a1e681u, 14) MD5_STEP_G(b, c, d, a, 4, 0xe7d3fbc8u, 20)
    MD5_STEP_G(a, b, c, d, 9, 0x21e1cde6u, 5) MD5_STEP_G(d, a, b, c, 14, 0xc33707d6u, 9)
    MD5_STEP_G(c, d, a, b, 3, 0xf4d50d87u, 14) MD5_STEP_G(b, c, d, a, 8, 0x455a14edu, 20)
    MD5_STEP_G(a, b, c, d, 13, 0xa9e3e905u, 5) MD5_STEP_G(d, a, b, c, 2, 0xfcefa3f8u, 9)
    MD5_STEP_G(c, d, a, b, 7, 0x676f02d9u, 14) MD5_STEP_G(b, c, d, a, 12, 0x8d2a4c8au, 20)
    MD5_STEP_H(a, b, c, d, 5, 0xfffa3942u, 4) MD5_STEP_H(d, a, b, c, 8, 0x8771f681u, 11)
    MD5_STEP_H(c, d, a, b, 11, 0x6d9d6122u, 16) MD5_STEP_H(b, c, d, a, 14, 0xfde5380cu, 23)
    MD5_STEP_H(a, b, c, d, 1, 0xa4beea44u, 4) MD5_STEP_H(d, a, b, c, 4, 0x4bdecfa9u, 11)
    MD5_STEP_H(c, d, a, b, 7, 0xf6bb4b60u, 16) MD5_STEP_H(b, c, d, a, 10, 0xbebfbc70u, 23)
    MD5_STEP_H(a, b, c, d, 13, 0x289b7ec6u, 4) MD5_STEP_H(d, a, b, c, 0, 0xeaa127fau, 11)
    MD5_STEP_H(c, d, a, b, 3, 0xd4ef3085u, 16) MD5_STEP_H(b, c, d, a, 6, 0x04881d05u, 23)
    MD5_STEP_H(a, b, c, d, 9, 0xd9d4d039u, 4) MD5_STEP_H(d, a, b, c, 12, 0xe6db99e5u, 11)
    MD5_STEP_H(c, d, a, b, 15, 0x1fa27cf8u, 16) MD5_STEP_H(b, c, d, a, 2, 0xc4ac5665u, 23)
    MD5_STEP_I(a, b, c, d, 0, 0xf4292244u, 6) MD5_STEP_I(d, a, b, c, 7, 0x432aff97u, 10)
    MD5_STEP_I(c, d, a, b, 14, 0xab9423a7u, 15) MD5_STEP_I(b, c, d, a, 5, 0xfc93a039u, 21)
    MD5_STEP_I(a, b, c, d, 12, 0x655b59c3u, 6) MD5_STEP_I(d, a, b, c, 3, 0x8f0ccc92u, 10)
    MD5_STEP_I(c, d, a, b, 10, 0xffeff47du, 15) MD5_STEP_I(b, c, d, a, 1, 0x85845dd1u, 21)
    MD5_STEP_I(a, b, c, d, 8, 0x6fa87e4fu, 6) MD5_STEP_I(d, a, b, c, 15, 0xfe2ce6e0u, 10)
    MD5_STEP_I(c, d, a, b, 6, 0xa3014314u, 15) MD5_STEP_I(b, c, d, a, 13, 0x4e0811a1u, 21)
    MD5_STEP_I(a, b, c, d, 4, 0xf7537e82u, 6) MD5_STEP_I(d, a, b, c, 11, 0xbd3af235u, 10)
    MD5_STEP_I(c, d, a, b, 2, 0x2ad7d2bbu, 15) MD5_STEP_I(b, c, d, a, 9, 0xeb86d391u, 21)
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef MD5_STEP_I
#undef MD5_STEP_H
#undef MD5_STEP_G
#undef MD5_STEP_F
#undef MD5_F
// clang-format on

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
    Transform(context.state, context.buffer, 1);
    // Whole blocks are hashed straight from the caller's buffer, in one call.
    const std::size_t blocks = (length - partLength) / 64;
    Transform(context.state, input + partLength, blocks);
    i = partLength + 64 * blocks;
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
  return HexEncode(context.digest, HexCase::kLower);
}
