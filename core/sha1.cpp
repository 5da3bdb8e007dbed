/*
 * Computes SHA-1 digests with two block routines, an unrolled portable one and one built on the
 * x86 SHA instructions. The first update that hashes a block, or Sha1CurrentCodePath, picks one
 * from a one-time CPU check and keeps it in g_routine, shared by every context, unless
 * Sha1UseCodePath sets it. A digest takes Sha1Init, any number of Sha1Update calls and Sha1Final,
 * after which the digest can be read as hex. Sha1HashFile only feeds Update, so its caller runs
 * Init before it and Final after it.
 */
#include "core/sha1.h"

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/sha1_code_path.h"
#include "win32/code_page.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define RIDOR_SHA1_X86 1
#endif

namespace {

using BlockRoutine = void (*)(std::uint32_t state[5], const unsigned char* blocks, std::size_t count);

// n must lie in 1..31, since a shift by 32 is undefined; the rounds use only 1, 5 and 30.
inline std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// memcpy reads the word from any alignment, and the swap on little-endian hosts makes bytes 01 02
// 03 04 load as 0x01020304.
inline std::uint32_t LoadBigEndian32(const unsigned char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
  return word;
}

// The message schedule is kept as a ring of 16 words and the rounds are
// unrolled: the state stays in registers, which triples the throughput of a
// plain loop over an 80-word schedule. The majority function is written as a
// sum of two disjoint terms, which shortens its dependency chain.
// clang-format off
#define SHA1_BLK(i) \
  (w[(i) & 15] = Rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
// SHA1_BLK overwrites the oldest ring slot: for i = 16 it reads w[13], w[8], w[2] and w[0], the
// words 3, 8, 14 and 16 back, and stores into w[0]. R0 serves rounds 0 to 15 on the block's own
// words; ((x & (y ^ z)) ^ z) takes y's bit where x is 1 and z's where x is 0.
#define SHA1_R0(v, x, y, z, u, i) \
  u += ((x & (y ^ z)) ^ z) + w[i] + 0x5A827999u + Rotl(v, 5); x = Rotl(x, 30);
#define SHA1_R1(v, x, y, z, u, i) \
  u += ((x & (y ^ z)) ^ z) + SHA1_BLK(i) + 0x5A827999u + Rotl(v, 5); x = Rotl(x, 30);
#define SHA1_R2(v, x, y, z, u, i) \
  u += (x ^ y ^ z) + SHA1_BLK(i) + 0x6ED9EBA1u + Rotl(v, 5); x = Rotl(x, 30);
// Majority: where x and y agree their bit wins, otherwise z's; the two terms never share a set
// bit, so their sum equals their OR.
#define SHA1_R3(v, x, y, z, u, i) \
  u += ((x & y) + (z & (x ^ y))) + SHA1_BLK(i) + 0x8F1BBCDCu + Rotl(v, 5); x = Rotl(x, 30);
#define SHA1_R4(v, x, y, z, u, i) \
  u += (x ^ y ^ z) + SHA1_BLK(i) + 0xCA62C1D6u + Rotl(v, 5); x = Rotl(x, 30);
// Each round adds into u and rotates x in place; shifting the names by one per round returns all
// five to their roles after five rounds, so no value is ever moved.
#define SHA1_FIVE(R, i)        \
  R(a, b, c, d, e, (i) + 0)    \
  R(e, a, b, c, d, (i) + 1)    \
  R(d, e, a, b, c, (i) + 2)    \
  R(c, d, e, a, b, (i) + 3)    \
  R(b, c, d, e, a, (i) + 4)

// The state stays in locals across all count blocks and is written back once; a count of 0 leaves
// it unchanged.
void TransformPortable(std::uint32_t state[5], const unsigned char* blocks, std::size_t count) {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (; count > 0; --count, blocks += 64) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian32(blocks + 4 * i);
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d, e0 = e;
    // Round 15 and rounds 16 to 19 stand alone because computed words start at 16; 15 is a
    // multiple of 5, so round 15 begins the name cycle at a again and 16 to 19 continue it.
    SHA1_FIVE(SHA1_R0, 0) SHA1_FIVE(SHA1_R0, 5) SHA1_FIVE(SHA1_R0, 10)
    SHA1_R0(a, b, c, d, e, 15)
    SHA1_R1(e, a, b, c, d, 16) SHA1_R1(d, e, a, b, c, 17) SHA1_R1(c, d, e, a, b, 18)
    SHA1_R1(b, c, d, e, a, 19)
    SHA1_FIVE(SHA1_R2, 20) SHA1_FIVE(SHA1_R2, 25) SHA1_FIVE(SHA1_R2, 30) SHA1_FIVE(SHA1_R2, 35)
    SHA1_FIVE(SHA1_R3, 40) SHA1_FIVE(SHA1_R3, 45) SHA1_FIVE(SHA1_R3, 50) SHA1_FIVE(SHA1_R3, 55)
    SHA1_FIVE(SHA1_R4, 60) SHA1_FIVE(SHA1_R4, 65) SHA1_FIVE(SHA1_R4, 70) SHA1_FIVE(SHA1_R4, 75)
    a += a0;
    b += b0;
    c += c0;
    d += d0;
    e += e0;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
  state[4] = e;
}

#undef SHA1_FIVE
#undef SHA1_R4
#undef SHA1_R3
#undef SHA1_R2
#undef SHA1_R1
#undef SHA1_R0
#undef SHA1_BLK
// clang-format on

#ifdef RIDOR_SHA1_X86
bool CpuHasShaExtensions() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // CPUID leaf 1 reports SSSE3 and SSE4.1 in ecx and leaf 7 subleaf 0 reports SHA in ebx; a leaf
  // the CPU lacks makes the helper return 0, which answers false.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  const bool ssse3 = (ecx & bit_SSSE3) != 0;
  const bool sse41 = (ecx & bit_SSE4_1) != 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return ssse3 && sse41 && (ebx & bit_SHA) != 0;
}

// Four rounds per instruction; the schedule's next words are computed by the
// SHA message instructions while the rounds of the current ones run. The
// state is kept as ABCD in one register (word order reversed) and E in the
// top lane of another.
__attribute__((target("sha,sse4.1,ssse3"))) void TransformShaExtensions(std::uint32_t state[5],
                                                                        const unsigned char* blocks,
                                                                        std::size_t count) {
  // The mask reverses all 16 bytes of a load, turning each big-endian word into its value and
  // putting the block's first word in the top lane; shuffle 0x1B below likewise reverses the
  // state's words so A sits on top.
  const __m128i kByteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  __m128i e1;
  __m128i msg0, msg1, msg2, msg3;
  for (; count > 0; --count, blocks += 64) {
    const __m128i abcdSaved = abcd;
    const __m128i eSaved = e0;
    msg0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 0)), kByteSwap);
    // For the first four rounds E is simply added to the message words; later groups get it from
    // sha1nexte, which derives E from the abcd saved before the previous group.
    e0 = _mm_add_epi32(e0, msg0);
    e1 = abcd;
    // The last argument picks the round function and constant: 0, 1, 2 and 3 each appear five
    // times, covering rounds 0-19, 20-39, 40-59 and 60-79.
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    msg1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16)), kByteSwap);
    e1 = _mm_sha1nexte_epu32(e1, msg1);
    e0 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
    // The msg1, xor and msg2 steps build the next four schedule words from the last sixteen while
    // the rounds run on the current ones.
    msg0 = _mm_sha1msg1_epu32(msg0, msg1);
    msg2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 32)), kByteSwap);
    e0 = _mm_sha1nexte_epu32(e0, msg2);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    msg1 = _mm_sha1msg1_epu32(msg1, msg2);
    msg0 = _mm_xor_si128(msg0, msg2);
    msg3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 48)), kByteSwap);
    e1 = _mm_sha1nexte_epu32(e1, msg3);
    e0 = abcd;
    msg0 = _mm_sha1msg2_epu32(msg0, msg3);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
    msg2 = _mm_sha1msg1_epu32(msg2, msg3);
    msg1 = _mm_xor_si128(msg1, msg3);
    e0 = _mm_sha1nexte_epu32(e0, msg0);
    e1 = abcd;
    msg1 = _mm_sha1msg2_epu32(msg1, msg0);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    msg3 = _mm_sha1msg1_epu32(msg3, msg0);
    msg2 = _mm_xor_si128(msg2, msg0);
    e1 = _mm_sha1nexte_epu32(e1, msg1);
    e0 = abcd;
    msg2 = _mm_sha1msg2_epu32(msg2, msg1);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 1);
    msg0 = _mm_sha1msg1_epu32(msg0, msg1);
    msg3 = _mm_xor_si128(msg3, msg1);
    e0 = _mm_sha1nexte_epu32(e0, msg2);
    e1 = abcd;
    msg3 = _mm_sha1msg2_epu32(msg3, msg2);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 1);
    msg1 = _mm_sha1msg1_epu32(msg1, msg2);
    msg0 = _mm_xor_si128(msg0, msg2);
    e1 = _mm_sha1nexte_epu32(e1, msg3);
    e0 = abcd;
    msg0 = _mm_sha1msg2_epu32(msg0, msg3);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 1);
    msg2 = _mm_sha1msg1_epu32(msg2, msg3);
    msg1 = _mm_xor_si128(msg1, msg3);
    e0 = _mm_sha1nexte_epu32(e0, msg0);
    e1 = abcd;
    msg1 = _mm_sha1msg2_epu32(msg1, msg0);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 1);
    msg3 = _mm_sha1msg1_epu32(msg3, msg0);
    msg2 = _mm_xor_si128(msg2, msg0);
    e1 = _mm_sha1nexte_epu32(e1, msg1);
    e0 = abcd;
    msg2 = _mm_sha1msg2_epu32(msg2, msg1);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 1);
    msg0 = _mm_sha1msg1_epu32(msg0, msg1);
    msg3 = _mm_xor_si128(msg3, msg1);
    e0 = _mm_sha1nexte_epu32(e0, msg2);
    e1 = abcd;
    msg3 = _mm_sha1msg2_epu32(msg3, msg2);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 2);
    msg1 = _mm_sha1msg1_epu32(msg1, msg2);
    msg0 = _mm_xor_si128(msg0, msg2);
    e1 = _mm_sha1nexte_epu32(e1, msg3);
    e0 = abcd;
    msg0 = _mm_sha1msg2_epu32(msg0, msg3);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 2);
    msg2 = _mm_sha1msg1_epu32(msg2, msg3);
    msg1 = _mm_xor_si128(msg1, msg3);
    e0 = _mm_sha1nexte_epu32(e0, msg0);
    e1 = abcd;
    msg1 = _mm_sha1msg2_epu32(msg1, msg0);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 2);
    msg3 = _mm_sha1msg1_epu32(msg3, msg0);
    msg2 = _mm_xor_si128(msg2, msg0);
    e1 = _mm_sha1nexte_epu32(e1, msg1);
    e0 = abcd;
    msg2 = _mm_sha1msg2_epu32(msg2, msg1);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 2);
    msg0 = _mm_sha1msg1_epu32(msg0, msg1);
    msg3 = _mm_xor_si128(msg3, msg1);
    e0 = _mm_sha1nexte_epu32(e0, msg2);
    e1 = abcd;
    msg3 = _mm_sha1msg2_epu32(msg3, msg2);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 2);
    msg1 = _mm_sha1msg1_epu32(msg1, msg2);
    msg0 = _mm_xor_si128(msg0, msg2);
    e1 = _mm_sha1nexte_epu32(e1, msg3);
    e0 = abcd;
    msg0 = _mm_sha1msg2_epu32(msg0, msg3);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
    msg2 = _mm_sha1msg1_epu32(msg2, msg3);
    msg1 = _mm_xor_si128(msg1, msg3);
    e0 = _mm_sha1nexte_epu32(e0, msg0);
    e1 = abcd;
    msg1 = _mm_sha1msg2_epu32(msg1, msg0);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);
    msg3 = _mm_sha1msg1_epu32(msg3, msg0);
    msg2 = _mm_xor_si128(msg2, msg0);
    e1 = _mm_sha1nexte_epu32(e1, msg1);
    e0 = abcd;
    msg2 = _mm_sha1msg2_epu32(msg2, msg1);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
    msg3 = _mm_xor_si128(msg3, msg1);
    e0 = _mm_sha1nexte_epu32(e0, msg2);
    e1 = abcd;
    msg3 = _mm_sha1msg2_epu32(msg3, msg2);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);
    e1 = _mm_sha1nexte_epu32(e1, msg3);
    e0 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
    // Passing eSaved through sha1nexte yields the block's final E plus the E it started with, the
    // feed-forward for E; abcd gets its own on the next line.
    e0 = _mm_sha1nexte_epu32(e0, eSaved);
    abcd = _mm_add_epi32(abcd, abcdSaved);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}
#else
// On other processors the check is false, so Routine always picks the portable routine and this
// one only forwards to it.
bool CpuHasShaExtensions() { return false; }
void TransformShaExtensions(std::uint32_t state[5], const unsigned char* blocks, std::size_t count) {
  TransformPortable(state, blocks, count);
}
#endif

bool HasShaExtensions() {
  // A function-local static, so CPUID runs once and concurrent first calls wait for that single
  // initialisation.
  static const bool has = CpuHasShaExtensions();
  return has;
}

// Chosen on first use rather than at load time, so that a digest taken while
// other translation units are still being initialised finds a routine.
std::atomic<BlockRoutine> g_routine{nullptr};

BlockRoutine Routine() {
  // Relaxed order suffices because the pointer is the only data shared; two threads that both find
  // null each store what the CPU check selects.
  BlockRoutine routine = g_routine.load(std::memory_order_relaxed);
  if (routine == nullptr) {
    routine = HasShaExtensions() ? &TransformShaExtensions : &TransformPortable;
    g_routine.store(routine, std::memory_order_relaxed);
  }
  return routine;
}

// Whole-file reads go in large blocks, a multiple of the digest's block size
// and aligned to a cache line, so that all but the last are hashed straight
// from the read buffer without being copied into the context.
constexpr std::size_t kFileReadSize = 1u << 16;
// 64 KiB is 1024 SHA-1 blocks, so a full read that starts on a block boundary leaves no partial
// block in the context.
struct alignas(64) FileReadBuffer {
  unsigned char bytes[kFileReadSize];
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool Sha1CpuHasShaExtensions() { return HasShaExtensions(); }

bool Sha1UseCodePath(Sha1CodePath path) {
  // The choice applies to every context at once, even between updates, because Routine is looked
  // up whenever Update hashes a block.
  if (path == Sha1CodePath::kShaExtensions && !HasShaExtensions()) return false;
  g_routine.store(path == Sha1CodePath::kShaExtensions ? &TransformShaExtensions : &TransformPortable,
                  std::memory_order_relaxed);
  return true;
}

Sha1CodePath Sha1CurrentCodePath() {
  return Routine() == &TransformPortable ? Sha1CodePath::kPortable : Sha1CodePath::kShaExtensions;
}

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
  // Reached when waiting and new bytes fill at least one block. With 10 bytes waiting (index = 80
  // bits / 8 mod 64) and length 150: 54 complete the buffer, one whole block comes from the input,
  // and 32 are kept, 54 + 64 + 32 = 150.
  if (index + length > 63) {
    const BlockRoutine transform = Routine();
    i = 64 - index;
    std::memcpy(context.buffer + index, input, i);
    transform(context.state, context.buffer, 1);
    // Whole blocks are hashed straight from the caller's buffer, in one call.
    const std::size_t blocks = (length - i) / 64;
    transform(context.state, input + i, blocks);
    i += 64 * blocks;
    index = 0;
  }
  if (length > i) std::memcpy(context.buffer + index, input + i, length - i);
}

void Sha1Final(Sha1Context& context) {
  // The length bytes are taken before padding, because the two Update calls below raise count.
  unsigned char lengthBytes[8];
  for (int i = 0; i < 8; ++i) {
    // Big-endian 64-bit bit count: high word first.
    lengthBytes[i] = static_cast<unsigned char>(context.count[i < 4 ? 1 : 0] >> ((3 - (i & 3)) * 8));
  }
  static constexpr unsigned char kPadding[64] = {0x80};
  const std::size_t index = (context.count[0] >> 3) & 63;
  // Padding is 0x80 and zeros up to offset 56 of a block, leaving room for the 8 length bytes:
  // index 60 takes 120 - 60 = 60 bytes, and index 56 takes 64, a full extra block.
  Sha1Update(context, kPadding, index < 56 ? 56 - index : 120 - index);
  Sha1Update(context, lengthBytes, 8);
  for (int i = 0; i < 20; ++i) {
    context.digest[i] = static_cast<unsigned char>(context.state[i >> 2] >> ((3 - (i & 3)) * 8));
  }
  // Only the digest survives; the context must go through Sha1Init before it hashes again.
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
  // The size is taken once and the loop reads only that many bytes, so bytes appended later are
  // not hashed; a zero-length file returns true with the context unchanged.
  const long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
  const auto buffer = std::make_unique<FileReadBuffer>();
  for (long remaining = size; remaining > 0;) {
    const std::size_t want =
        remaining < static_cast<long>(kFileReadSize) ? static_cast<std::size_t>(remaining) : kFileReadSize;
    const std::size_t got = std::fread(buffer->bytes, 1, want, file.get());
    // Only a read of nothing fails; a shorter read is hashed and the loop asks again. Bytes hashed
    // before a failure stay in the context.
    if (got == 0) return false;
    Sha1Update(context, buffer->bytes, got);
    remaining -= static_cast<long>(got);
  }
  return true;
}
