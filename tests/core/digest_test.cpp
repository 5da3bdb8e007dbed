// The program's own MD5, SHA-1 and HMAC-SHA1 against OpenSSL's on random
// inputs, and the text forms and file/buffer checks built on them.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "core/digest_check.h"
#include "core/hmac_sha1.h"
#include "core/md5.h"
#include "core/sha1.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"

using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Keeps the low byte of each mt19937 draw. Each test seeds its own generator, so its inputs are
// the same on every run.
std::vector<unsigned char> RandomBytes(std::mt19937& rng, std::size_t size) {
  std::vector<unsigned char> bytes(size);
  for (auto& b : bytes) b = static_cast<unsigned char>(rng());
  return bytes;
}

// Writes the high nibble first: byte 0xA5 gives "a5", or "A5" when upper is set.
std::string HexOf(const unsigned char* bytes, std::size_t size, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// One-shot reference digest from OpenSSL. size comes back as 16 for MD5 and 20 for SHA-1, so the
// text has 32 or 40 digits.
std::string OpenSslDigest(const EVP_MD* md, const std::vector<unsigned char>& data, bool upper) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), out, &size, md, nullptr);
  return HexOf(out, size, upper);
}

// Sizes around the block and padding edges, plus larger ones.
const std::size_t kSizes[] = {0, 1, 2, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 1000, 8000, 8001, 65537};

TEST(DigestTest, Md5EqualsOpenSslInOneAndInPieces) {
  std::mt19937 rng(1);
  for (std::size_t size : kSizes) {
    const auto data = RandomBytes(rng, size);
    Md5Context whole;
    Md5Update(whole, data.data(), data.size());
    EXPECT_EQ(Md5HexDigest(whole), OpenSslDigest(EVP_md5(), data, false)) << size;
    Md5Context pieces;
    for (std::size_t pos = 0; pos < size;) {
      // Pieces of 1 to 70 bytes, so many pieces cross a 64-byte block edge. The draws share rng
      // with the data, so later sizes' inputs depend on this order.
      const std::size_t n = std::min<std::size_t>(size - pos, 1 + rng() % 70);
      Md5Update(pieces, data.data() + pos, n);
      pos += n;
    }
    EXPECT_EQ(Md5HexDigest(pieces), OpenSslDigest(EVP_md5(), data, false)) << size;
  }
}

// Reading the digest text must leave the context running: after it, 200 more bytes are added and
// the text must match the digest of all 300 bytes.
TEST(DigestTest, Md5TextContinuesFromTheRunningState) {
  std::mt19937 rng(2);
  const auto data = RandomBytes(rng, 300);
  Md5Context context;
  Md5Update(context, data.data(), 100);
  const std::vector<unsigned char> first(data.begin(), data.begin() + 100);
  EXPECT_EQ(Md5HexDigest(context), OpenSslDigest(EVP_md5(), first, false));
  Md5Update(context, data.data() + 100, 200);
  EXPECT_EQ(Md5HexDigest(context), OpenSslDigest(EVP_md5(), data, false));
}

TEST(DigestTest, Sha1EqualsOpenSslInOneAndInPieces) {
  std::mt19937 rng(3);
  for (std::size_t size : kSizes) {
    const auto data = RandomBytes(rng, size);
    // Upper case, because Sha1HexText writes upper-case digits, as the empty-input text below
    // shows.
    const std::string expected = OpenSslDigest(EVP_sha1(), data, true);
    Sha1Context whole;
    // Each context goes through Sha1Init, the updates, then Sha1Final, before its text is read.
    Sha1Init(whole);
    Sha1Update(whole, data.data(), data.size());
    Sha1Final(whole);
    EXPECT_EQ(win32::WideToUtf8(Sha1HexText(whole)), expected) << size;
    Sha1Context pieces;
    Sha1Init(pieces);
    for (std::size_t pos = 0; pos < size;) {
      const std::size_t n = std::min<std::size_t>(size - pos, 1 + rng() % 70);
      Sha1Update(pieces, data.data() + pos, n);
      pos += n;
    }
    Sha1Final(pieces);
    EXPECT_EQ(win32::WideToUtf8(Sha1HexText(pieces)), expected) << size;
  }
}

// A null output buffer gives false. 41 wide characters hold the 40 hex digits and the terminator,
// here for the digest of no input.
TEST(DigestTest, Sha1HexDigestNeedsABuffer) {
  Sha1Context context;
  Sha1Init(context);
  Sha1Final(context);
  EXPECT_FALSE(Sha1HexDigest(context, nullptr));
  wchar_t text[41];
  ASSERT_TRUE(Sha1HexDigest(context, text));
  EXPECT_STREQ(text, L"DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

TEST(DigestTest, HmacSha1EqualsOpenSslForShortAndLongKeys) {
  std::mt19937 rng(4);
  // Keys of 63, 64 and 65 bytes sit on the 64-byte block size, past which HMAC hashes the key
  // first. 200 is well past it, and 0 is the empty key.
  for (std::size_t keySize : {0u, 1u, 16u, 63u, 64u, 65u, 200u}) {
    for (std::size_t messageSize : {0u, 1u, 64u, 1000u}) {
      const auto key = RandomBytes(rng, keySize);
      const auto message = RandomBytes(rng, messageSize);
      unsigned char expected[20];
      unsigned int size = 0;
      // OpenSSL refuses a null key pointer even for an empty key.
      static const unsigned char kNoKey[1] = {};
      HMAC(EVP_sha1(), key.empty() ? kNoKey : key.data(), static_cast<int>(key.size()), message.data(), message.size(),
           expected, &size);
      ASSERT_EQ(size, 20u);
      unsigned char ours[20];
      // The last argument is the output size. Here it is exactly the 20-byte MAC.
      HmacSha1(ours, key.data(), key.size(), message.data(), message.size(), sizeof ours);
      EXPECT_EQ(HexOf(ours, 20, true), HexOf(expected, 20, true)) << keySize << "/" << messageSize;
    }
  }
}

// An output size of 32 gets the 20 MAC bytes with bytes 20 to 31 set to zero, over the 0xAA fill.
// A size of 8 gets only the MAC's first 8 bytes.
TEST(DigestTest, HmacSha1ZeroFillsBeyondTheMacAndCutsShortOutputs) {
  const unsigned char key[] = "key";
  const unsigned char message[] = "The quick brown fox jumps over the lazy dog";
  unsigned char wide[32];
  std::fill(std::begin(wide), std::end(wide), 0xAA);
  HmacSha1(wide, key, 3, message, sizeof message - 1, sizeof wide);
  EXPECT_EQ(HexOf(wide, 20, false), "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9");
  for (int i = 20; i < 32; ++i) EXPECT_EQ(wide[i], 0) << i;
  unsigned char narrow[8] = {};
  unsigned char guard = 0xAA;
  HmacSha1(narrow, key, 3, message, sizeof message - 1, sizeof narrow);
  EXPECT_EQ(HexOf(narrow, 8, false), "de7c9b85b8b78aa6");
  EXPECT_EQ(guard, 0xAA);
}

class DigestFileTest : public testing::Test {
 protected:
  // The name goes from UTF-8 to wide, so that non-ASCII file names reach the checks as wide paths.
  std::wstring Path(const std::string& name) const { return dir_.wpath() + win32::Utf8ToWideLossy(name); }
  TempDir dir_;
};

// The hex comparison ignores case. Only "SHA1:" and "md5:" in exactly that case are removed, and
// "md5:" is removed here too, for SHA-1. A bare prefix, an empty digest, a missing file, a folder
// and an empty path each give 0.
TEST_F(DigestFileTest, Sha1FileCheckRemovesOnlyTheExactPrefixes) {
  WriteFile(dir_.File("f"), "abc");
  const std::wstring lower = L"a9993e364706816aba3e25717850c26c9cd0d89d";
  struct Case {
    std::wstring expected;
    int result;
  } cases[] = {
      {lower, 1},
      {L"SHA1:" + lower, 1},
      {L"md5:" + lower, 1},
      {L"MD5:" + lower, 0},
      {L"sha1:" + lower, 0},
      {L"A9993E364706816ABA3E25717850C26C9CD0D89D", 1},
      {L"A9993E364706816ABA3E25717850C26C9CD0D89E", 0},
      {L"SHA1:", 0},
      {L"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(VerifyFileSha1(Path("f"), c.expected), c.result) << c.expected;
  EXPECT_EQ(VerifyFileSha1(Path("missing"), lower), 0);
  EXPECT_EQ(VerifyFileSha1(dir_.wpath(), lower), 0);
  EXPECT_EQ(VerifyFileSha1(L"", lower), 0);
}

// An empty but readable file hashes to the SHA-1 of no input and passes, unlike the unreadable
// file below.
TEST_F(DigestFileTest, Sha1OfAnEmptyFileVerifies) {
  WriteFile(dir_.File("empty"), "");
  EXPECT_EQ(VerifyFileSha1(Path("empty"), L"da39a3ee5e6b4b0d3255bfef95601890afd80709"), 1);
}

TEST_F(DigestFileTest, UnopenableNonFolderNeverVerifies) {
  // A socket is no folder, but it cannot be opened as a file, even by root.
  const std::string path = dir_.File("sock");
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // At most the size of sun_path minus one is copied, so the zeroed last byte of address ends the
  // path. bind then makes the socket file at that path.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(VerifyFileSha1(Path("sock"), L"da39a3ee5e6b4b0d3255bfef95601890afd80709"), 0);
  EXPECT_EQ(VerifyFileMd5(Path("sock"), L"d41d8cd98f00b204e9800998ecf8427e"), 0);
  close(fd);
}

TEST_F(DigestFileTest, UnreadableFileNeverVerifies) {
  // Mode 0 stops reading only for others than root, so the test cannot fail the file as root.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  WriteFile(dir_.File("locked"), "abc");
  chmod(dir_.File("locked").c_str(), 0);
  // The SHA-1 of nothing must not pass for a file that could not be read.
  EXPECT_EQ(VerifyFileSha1(Path("locked"), L"da39a3ee5e6b4b0d3255bfef95601890afd80709"), 0);
  EXPECT_EQ(VerifyFileMd5(Path("locked"), L"d41d8cd98f00b204e9800998ecf8427e"), 0);
}

// MD5 of 5000 random bytes, written whole to the file. Both hex cases pass, and "md5:" is removed
// but "MD5:" is not.
TEST_F(DigestFileTest, Md5FileCheckTakesEitherCaseAndOptionalPrefix) {
  std::mt19937 rng(5);
  const auto data = RandomBytes(rng, 5000);
  WriteFile(dir_.File("f"), std::string(data.begin(), data.end()));
  const std::string digest = OpenSslDigest(EVP_md5(), data, false);
  const std::wstring lower = win32::Utf8ToWideLossy(digest);
  const std::wstring upper = win32::Utf8ToWideLossy(OpenSslDigest(EVP_md5(), data, true));
  EXPECT_EQ(VerifyFileMd5(Path("f"), lower), 1);
  EXPECT_EQ(VerifyFileMd5(Path("f"), upper), 1);
  EXPECT_EQ(VerifyFileMd5(Path("f"), L"md5:" + upper), 1);
  EXPECT_EQ(VerifyFileMd5(Path("f"), L"MD5:" + upper), 0);
  EXPECT_EQ(VerifyFileMd5(Path("missing"), lower), 0);
  EXPECT_EQ(VerifyFileMd5(dir_.wpath(), lower), 0);
}

TEST_F(DigestFileTest, FileWithNonAsciiNameIsChecked) {
  // The UTF-8 name is written directly, and the checks get its wide form from Path. Both must open
  // the same file and match the digests of "abc".
  WriteFile(dir_.File("报表.pdf"), "abc");
  EXPECT_EQ(VerifyFileMd5(Path("报表.pdf"), L"900150983cd24fb0d6963f7d28e17f72"), 1);
  EXPECT_EQ(VerifyFileSha1(Path("报表.pdf"), L"a9993e364706816aba3e25717850c26c9cd0d89d"), 1);
}

// The buffer check removes no prefix, so "md5:" fails here although it passes for files. Null
// data, a zero length (even with the empty-input MD5) and an empty digest each give 0.
TEST(DigestBufferTest, BufferMd5KeepsThePrefix) {
  const unsigned char data[] = {'a', 'b', 'c'};
  EXPECT_EQ(VerifyBufferMd5(data, 3, L"900150983CD24FB0D6963F7D28E17F72"), 1);
  EXPECT_EQ(VerifyBufferMd5(data, 3, L"900150983cd24fb0d6963f7d28e17f72"), 1);
  EXPECT_EQ(VerifyBufferMd5(data, 3, L"md5:900150983cd24fb0d6963f7d28e17f72"), 0);
  EXPECT_EQ(VerifyBufferMd5(nullptr, 3, L"900150983cd24fb0d6963f7d28e17f72"), 0);
  EXPECT_EQ(VerifyBufferMd5(data, 0, L"d41d8cd98f00b204e9800998ecf8427e"), 0);
  EXPECT_EQ(VerifyBufferMd5(data, 3, L""), 0);
}

}  // namespace
