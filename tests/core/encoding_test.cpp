// Hexadecimal and Base64 decoding, and Base64 text stored as a file.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/hex_codec.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"

using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

using Bytes = std::vector<unsigned char>;

TEST(HexCodecTest, Table) {
  struct Case {
    const char* hex;
    Bytes decoded;
  } cases[] = {
      {"4a4B", {0x4A, 0x4B}}, {"zz", {0x00}},  {"", {}},
      {"0fF0", {0x0F, 0xF0}}, {"abc", {0xAB}},  // a lone last digit is not read
      {"g1", {0x01}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexDecode(c.hex), c.decoded) << c.hex;
    Bytes terminated = c.decoded;
    terminated.push_back(0);
    EXPECT_EQ(HexToBytes(c.hex), terminated) << c.hex;
  }
  const Bytes all = [] {
    Bytes bytes(256);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
    return bytes;
  }();
  const std::string hex = HexEncode(all, HexCase::kUpper);
  EXPECT_EQ(hex.substr(0, 8), "00010203");
  EXPECT_EQ(hex.substr(hex.size() - 8), "FCFDFEFF");
  EXPECT_EQ(HexDecode(hex), all);
  EXPECT_EQ(HexEncode(all, HexCase::kLower).substr(hex.size() - 8), "fcfdfeff");
  EXPECT_EQ(HexEncode(Bytes{}, HexCase::kUpper), "");
}

std::string OpenSslBase64(const Bytes& data) {
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(), static_cast<int>(data.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

TEST(Base64Test, DecodesWhatOpenSslEncodes) {
  std::mt19937 rng(7);
  for (std::size_t size = 0; size < 200; ++size) {
    Bytes data(size);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    EXPECT_EQ(Base64Decode(OpenSslBase64(data)), data) << size;
  }
}

TEST(Base64Test, Table) {
  struct Case {
    const char* text;
    std::string decoded;
  } cases[] = {
      {"YWJj", "abc"},       {"YWI=", "ab"},
      {"YQ==", "a"},         {"AAAA==", std::string(3, '\0')},  // stray padding adds nothing
      {"YW\r\nJj\n", "abc"},                                    // line breaks are skipped
      {" Y W J j ", "abc"},  {"YWJjZA", "abcd"},                // an incomplete last group gives its whole bytes
      {"YWJjZ", "abc"},      {"", ""},
      {"====", ""},
  };
  for (const auto& c : cases) {
    const Bytes decoded = Base64Decode(c.text);
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.decoded) << c.text;
  }
}

TEST(Base64Test, FileHoldsExactlyTheDecodedBytes) {
  TempDir dir;
  struct Case {
    const char* text;
    std::string stored;
  } cases[] = {
      {"YWJj", "abc"}, {"YWJjZA==", "abcd"}, {"AAAA==", std::string(3, '\0')}, {"YWJj\r\nZGVm\r\n", "abcdef"}, {"", ""},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File("out.bin");
    ASSERT_EQ(Base64ToFile(win32::Utf8ToWideLossy(path), c.text), 1) << c.text;
    EXPECT_EQ(ReadFile(path), c.stored) << c.text;
  }
}

TEST(Base64Test, LargeTextRoundTrips) {
  std::mt19937 rng(8);
  Bytes data(3 * 1024 * 1024 + 1);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  TempDir dir;
  ASSERT_EQ(Base64ToFile(win32::Utf8ToWideLossy(dir.File("big")), OpenSslBase64(data)), 1);
  EXPECT_EQ(ReadFile(dir.File("big")), std::string(data.begin(), data.end()));
}

TEST(Base64Test, UncreatableFileFails) {
  TempDir dir;
  EXPECT_EQ(Base64ToFile(win32::Utf8ToWideLossy(dir.File("no/such/folder")), "YWJj"), 0);
}

}  // namespace
