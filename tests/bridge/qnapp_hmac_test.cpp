// QnApp.HMAC's digest against OpenSSL's HMAC-SHA1, and where its key comes from.
#include "bridge/qnapp_hmac.h"

#include <gtest/gtest.h>

#include "core/config_info.h"
#include "core/hex_codec.h"
#include "openssl_hmac.h"
#include "support/temp_dir.h"
#include "win32/module.h"

namespace {

using testing_support::TempDir;

std::string OpenSslHmac(const std::string& input, const std::string& keyHex) {
  return bridge_test::OpenSslHmacSha1Hex(input, HexDecode(keyHex));
}

class QnAppHmacTest : public testing::Test {
 protected:
  void SetUp() override {
    win32::SetModuleFileNameForTesting(exeDir_.wpath() + L"ridor-client");
    g_programConfig.ResetForTesting();
  }
  void TearDown() override {
    win32::SetModuleFileNameForTesting(L"");
    g_programConfig.ResetForTesting();
  }
  void WriteKey(const std::string& line) {
    testing_support::WriteFile(exeDir_.File("Set.ini"), "[ScriptBridge]\n" + line + "\n");
  }

  TempDir exeDir_;
};

TEST_F(QnAppHmacTest, DigestIsOpenSslsHmacSha1InUpperCaseHex) {
  const std::string key = "00112233445566778899AABBCCDDEEFF";
  for (const std::string& input : std::vector<std::string>{"abc", "a", std::string(200, 'x'), "\xe4\xb8\xad\xe6\x96\x87"}) {
    const std::string digest = QnAppHmac(input, key);
    EXPECT_EQ(digest.size(), 40u);
    EXPECT_EQ(digest, OpenSslHmac(input, key)) << input;
  }
}

TEST_F(QnAppHmacTest, KeyComesFromTheShippedSetIni) {
  WriteKey("HmacKey=0123456789abcdef0123456789ABCDEF");
  EXPECT_EQ(QnAppHmacKeyText(), "0123456789abcdef0123456789ABCDEF");
}

TEST_F(QnAppHmacTest, MissingOrMalformedKeyFallsBackToTheBuiltInOne) {
  const std::string builtIn = QnAppHmacKeyText();  // no Set.ini at all
  EXPECT_EQ(builtIn.size(), 32u);
  for (const char* line : {"HmacKey=", "HmacKey=0123", "HmacKey=0123456789abcdef0123456789ABCDEZ",
                           "HmacKey=0123456789abcdef0123456789ABCDEF00", "Other=1"}) {
    WriteKey(line);
    EXPECT_EQ(QnAppHmacKeyText(), builtIn) << line;
  }
}

}  // namespace
