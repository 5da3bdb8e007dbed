// QnApp.HMAC's digest against OpenSSL's HMAC-SHA1, and where its key comes from:
// the shipped Set.ini only.
#include "bridge/qnapp_hmac.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/config_info.h"
#include "core/hex_codec.h"
#include "core/logger.h"
#include "openssl_hmac.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"
#include "win32/module.h"

namespace {

using testing_support::TempDir;

// HexDecode turns the key text into bytes: 32 hex digits make 16 bytes for the reference HMAC.
std::string OpenSslHmac(const std::string& input, const std::string& keyHex) {
  return bridge_test::OpenSslHmacSha1Hex(input, HexDecode(keyHex));
}

class QnAppHmacTest : public testing::Test {
 protected:
  // The key is read from the Set.ini beside the module path. Both caches are reset so each test
  // reads only its own file.
  void SetUp() override {
    win32::SetModuleFileNameForTesting(exeDir_.wpath() + L"ridor-client");
    g_programConfig.ResetForTesting();
    ResetQnAppHmacKeyForTesting();
  }
  void TearDown() override {
    win32::SetModuleFileNameForTesting(L"");
    g_programConfig.ResetForTesting();
    ResetQnAppHmacKeyForTesting();
  }
  void WriteKey(const std::string& line) {
    testing_support::WriteFile(exeDir_.File("Set.ini"), "[ScriptBridge]\n" + line + "\n");
  }

  TempDir exeDir_;
};

TEST_F(QnAppHmacTest, DigestIsOpenSslsHmacSha1InUpperCaseHex) {
  const std::string key = "00112233445566778899AABBCCDDEEFF";
  // Inputs of 1, 3 and 200 bytes, and a run of multibyte bytes, all must give 40 characters
  // matching OpenSSL.
  for (const std::string& input :
       std::vector<std::string>{"abc", "a", std::string(200, 'x'), "\xe4\xb8\xad\xe6\x96\x87"}) {
    const std::string digest = QnAppHmac(input, key);
    EXPECT_EQ(digest.size(), 40u);
    EXPECT_EQ(digest, OpenSslHmac(input, key)) << input;
  }
}

TEST_F(QnAppHmacTest, KeyComesFromTheShippedSetIniReadOncePerProcess) {
  WriteKey("HmacKey=0123456789abcdef0123456789ABCDEF");
  EXPECT_EQ(QnAppHmacKeyText(), "0123456789abcdef0123456789ABCDEF");
  // The page's calls do not read the file again.
  WriteKey("HmacKey = \"FEDCBA9876543210FEDCBA9876543210\" ");
  EXPECT_EQ(QnAppHmacKeyText(), "0123456789abcdef0123456789ABCDEF");
  ResetQnAppHmacKeyForTesting();
  EXPECT_EQ(QnAppHmacKeyText(), "FEDCBA9876543210FEDCBA9876543210");
}

TEST_F(QnAppHmacTest, MissingOrMalformedKeyGivesNoKeyAndSaysWhyWithoutTheKey) {
  const struct {
    const char* setIni;  // nullptr: no file
    const char* why;
  } cases[] = {
      {nullptr, "no [ScriptBridge] HmacKey"},
      {"[ScriptBridge]\nOther=1\n", "no [ScriptBridge] HmacKey"},
      {"[ScriptBridge]\nHmacKey=\n", "no [ScriptBridge] HmacKey"},
      {"[Other]\nHmacKey=0123456789abcdef0123456789ABCDEF\n", "no [ScriptBridge] HmacKey"},
      {"[ScriptBridge]\nHmacKey=0123\n", "not 32 hexadecimal digits"},
      {"[ScriptBridge]\nHmacKey=0123456789abcdef0123456789ABCDEZ\n", "not 32 hexadecimal digits"},
      {"[ScriptBridge]\nHmacKey=0123456789abcdef0123456789ABCDEF0\n", "not 32 hexadecimal digits"},
      {"[ScriptBridge]\nHmacKey=0123456789abcdef0123456789ABCDEF0123456789\n", "not 32 hexadecimal digits"},
  };
  for (const auto& c : cases) {
    // The file and the per-process key cache are cleared each round, or the key read in an earlier
    // case would answer this one.
    std::filesystem::remove(exeDir_.File("Set.ini"));
    ResetQnAppHmacKeyForTesting();
    if (c.setIni != nullptr) testing_support::WriteFile(exeDir_.File("Set.ini"), c.setIni);
    TempDir logDir;
    // A fresh log folder per case, so each case's log holds only its own reason.
    InitLogger(logDir.wpath(), L"testlog_client", LOGINFO);
    EXPECT_EQ(QnAppHmacKeyText(), std::nullopt) << (c.setIni ? c.setIni : "no file");
    const std::string log = testing_support::ReadFile(win32::NativePath(g_pFilePolicy->GetCurrentFileName()));
    ShutdownLogger();
    EXPECT_NE(log.find("[ QnAppHmacKeyText ] "), std::string::npos) << log;
    // The reason text tells apart a missing key, including an empty value or the wrong section,
    // from a value that is not exactly 32 hex digits.
    EXPECT_NE(log.find(c.why), std::string::npos) << log;
    // Not even part of a wrong key goes to the log.
    EXPECT_EQ(log.find("0123"), std::string::npos) << log;
  }
}

}  // namespace
