#include "core/sha1.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "win32/code_page.h"

namespace {

inline std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The message schedule is kept as a ring of 16 words and the rounds are
// unrolled: the state stays in registers, which triples the throughput of a
// plain loop over an 80-word schedule.
#define SHA1_BLK(i) \
  (w[(i) & 15] = Rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
#define SHA1_R0(v, x, y, z, u, i) \
  u += ((x & (y ^ z)) ^ z) + w[i] + 0x5A827999u + Rotl(v, 5); x = Rotl(x, 30);
#define SHA1_R1(v, x, y, z, u, i) \
  u += ((x & (y ^ z)) ^ z) + SHA1_BLK(i) + 0x5A827999u + Rotl(v, 5); x = Rotl(x, 30);
#define SHA1_R2(v, x, y, z, u, i) \
  u += (x ^ y ^ z) + SHA1_BLK(i) + 0x6ED9EBA1u + Rotl(v, 5); x = Rotl(x, 30);
#define SHA1_R3(v, x, y, z, u, i) \
  u += (((x | y) & z) | (x & y)) + SHA1_BLK(i) + 0x8F1BBCDCu + Rotl(v, 5); x = Rotl(x, 30);
#define SHA1_R4(v, x, y, z, u, i) \
  u += (x ^ y ^ z) + SHA1_BLK(i) + 0xCA62C1D6u + Rotl(v, 5); x = Rotl(x, 30);
#define SHA1_FIVE(R, i)        \
  R(a, b, c, d, e, (i) + 0)    \
  R(e, a, b, c, d, (i) + 1)    \
  R(d, e, a, b, c, (i) + 2)    \
  R(c, d, e, a, b, (i) + 3)    \
  R(b, c, d, e, a, (i) + 4)

void Transform(std::uint32_t state[5], const unsigned char block[64]) {
  std::uint32_t w[16];
  for (int i = 0; i < 16; ++i) {
    w[i] = (static_cast<std::uint32_t>(block[4 * i]) << 24) |
           (static_cast<std::uint32_t>(block[4 * i + 1]) << 16) |
           (static_cast<std::uint32_t>(block[4 * i + 2]) << 8) | block[4 * i + 3];
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  SHA1_FIVE(SHA1_R0, 0) SHA1_FIVE(SHA1_R0, 5) SHA1_FIVE(SHA1_R0, 10)
  SHA1_R0(a, b, c, d, e, 15)
  SHA1_R1(e, a, b, c, d, 16) SHA1_R1(d, e, a, b, c, 17) SHA1_R1(c, d, e, a, b, 18)
  SHA1_R1(b, c, d, e, a, 19)
  SHA1_FIVE(SHA1_R2, 20) SHA1_FIVE(SHA1_R2, 25) SHA1_FIVE(SHA1_R2, 30) SHA1_FIVE(SHA1_R2, 35)
  SHA1_FIVE(SHA1_R3, 40) SHA1_FIVE(SHA1_R3, 45) SHA1_FIVE(SHA1_R3, 50) SHA1_FIVE(SHA1_R3, 55)
  SHA1_FIVE(SHA1_R4, 60) SHA1_FIVE(SHA1_R4, 65) SHA1_FIVE(SHA1_R4, 70) SHA1_FIVE(SHA1_R4, 75)
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

#undef SHA1_FIVE
#undef SHA1_R4
#undef SHA1_R3
#undef SHA1_R2
#undef SHA1_R1
#undef SHA1_R0
#undef SHA1_BLK

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

void Sha1Init(Sha1Context& context) {
  context = Sha1Context{};
  context.state[0] = 0x67452301u;
  context.state[1] = 0xEFCDAB89u;
  context.state[2] = 0x98BADCFEu;
  context.state[3] = 0x10325476u;
  context.state[4] = 0xC3D2E1F0u;
}

void Sha1Update(Sha1Context& context, const void* data, std::size_t length) {
  const auto* input = static_cast<const unsigned char*>(data);
  std::size_t index = (context.count[0] >> 3) & 63;
  const std::uint64_t bits = (static_cast<std::uint64_t>(context.count[1]) << 32 | context.count[0]) +
                             (static_cast<std::uint64_t>(length) << 3);
  context.count[0] = static_cast<std::uint32_t>(bits);
  context.count[1] = static_cast<std::uint32_t>(bits >> 32);
  std::size_t i = 0;
  if (index + length > 63) {
    i = 64 - index;
    std::memcpy(context.buffer + index, input, i);
    Transform(context.state, context.buffer);
    for (; i + 63 < length; i += 64) Transform(context.state, input + i);
    index = 0;
  }
  if (length > i) std::memcpy(context.buffer + index, input + i, length - i);
}

void Sha1Final(Sha1Context& context) {
  unsigned char lengthBytes[8];
  for (int i = 0; i < 8; ++i) {
    // Big-endian 64-bit bit count: high word first.
    lengthBytes[i] = static_cast<unsigned char>(context.count[i < 4 ? 1 : 0] >> ((3 - (i & 3)) * 8));
  }
  static constexpr unsigned char kPadding[64] = {0x80};
  const std::size_t index = (context.count[0] >> 3) & 63;
  Sha1Update(context, kPadding, index < 56 ? 56 - index : 120 - index);
  Sha1Update(context, lengthBytes, 8);
  for (int i = 0; i < 20; ++i) {
    context.digest[i] = static_cast<unsigned char>(context.state[i >> 2] >> ((3 - (i & 3)) * 8));
  }
  std::memset(context.buffer, 0, sizeof context.buffer);
  std::memset(context.state, 0, sizeof context.state);
  std::memset(context.count, 0, sizeof context.count);
}

bool Sha1HexDigest(const Sha1Context& context, wchar_t* output) {
  if (output == nullptr) return false;
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  for (int i = 0; i < 20; ++i) {
    output[2 * i] = kDigits[context.digest[i] >> 4];
    output[2 * i + 1] = kDigits[context.digest[i] & 0xF];
  }
  output[40] = L'\0';
  return true;
}

std::wstring Sha1HexText(const Sha1Context& context) {
  wchar_t text[41];
  Sha1HexDigest(context, text);
  return text;
}

bool Sha1HashFile(Sha1Context& context, const wchar_t* path) {
  if (path == nullptr) return false;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(win32::WideToUtf8(path).c_str(), "rb"));
  if (!file) return false;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
  unsigned char block[8000];
  for (long remaining = size; remaining > 0;) {
    const std::size_t want = static_cast<std::size_t>(remaining < 8000 ? remaining : 8000);
    const std::size_t got = std::fread(block, 1, want, file.get());
    if (got == 0) return false;
    Sha1Update(context, block, got);
    remaining -= static_cast<long>(got);
  }
  return true;
}
