/*
 * Tests the table that maps library error codes to their names: its exact contents and order, that
 * it is built once and reached through the global g_pErrorCodeTable, that an absent code has an
 * empty name, and that every code of the iprotect library is named. The fixture releases the table
 * after each test, so each test finds the global null and builds its own table.
 */
#include "protocol/error_code_table.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "iprotect/error_codes.h"

namespace {

class ErrorCodeTableTest : public testing::Test {
 protected:
  // Release after every test so the next one starts with g_pErrorCodeTable null, which
  // BuiltOnceAndFoundThroughTheGlobal checks first.
  void TearDown() override { ReleaseErrorCodeTable(); }
};

TEST_F(ErrorCodeTableTest, HoldsEveryCodeWithItsName) {
  const std::vector<std::pair<int, std::string>> expected = {
      {10, "ERROR_NO_IMPLEMENT"},
      {11, "ERROR_PACKAGE_INVALID"},
      {12, "ERROR_PARAMTER_INVALID"},
      {13, "ERROR_ISIGNEXECUTOR_NOT_EXIST"},
      {101, "ERROR_PK_REGEXP_FAIL"},
      {102, "ERROR_PK_BITS_TOO_BIG"},
      {103, "ERROR_PK_SM2_INVALID"},
      {104, "ERROR_PK_MODULUS_TO_BLOB_FAIL"},
      {105, "ERROR_PK_DER_DECODE_FAIL"},
      {106, "ERROR_PK_FROM_BLOB_FAIL"},
      {107, "ERROR_PK_HMAC_ERROR"},
      {201, "ERROR_GV_UNKNOWN_ALG"},
      {202, "ERROR_GV_PUBLICKEY_NOTREADY"},
      {203, "ERROR_GV_ANTIREPLAY_FACTOR_NOTREADY"},
      {204, "ERROR_GV_ENCRYPT_FAIL"},
      {205, "ERROR_GV_ANTIREPLAY_FACTOR_TOO_LONG"},
      {206, "ERROR_GV_CONTENT_TOO_LONG"},
      {207, "ERROR_GV_PLAINTEXT_CONVERT_TYPE_INVALID"},
      {301, "ERROR_CV_EMPTY"},
      {302, "ERROR_CV_TOO_SHORT"},
      {303, "ERROR_CV_NOT_ACCEPT"},
      {304, "ERROR_CV_SIMPLE_PASSWORD"},
      {305, "ERROR_CV_DICTIONARY_PASSWORD"},
      {306, "ERROR_CV_TYPE_NO_MATCH"},
      {310, "ERROR_CV_UNKNOWN"},
  };
  const ErrorCodeTable* table = GetErrorCodeTable();
  ASSERT_NE(table, nullptr);
  // Copying begin to end into pairs checks contents and iteration order in one comparison; the
  // expected list rises by code, so the table iterates sorted by code.
  const std::vector<std::pair<int, std::string>> actual(table->begin(), table->end());
  EXPECT_EQ(actual, expected);
  // 0, the gap after 13 and 307 to 309 between 306 and 310 are holes in the ranges, not codes.
  for (const int missing : {0, 14, 307, 308, 309, 311}) EXPECT_FALSE(table->contains(missing));
}

TEST_F(ErrorCodeTableTest, BuiltOnceAndFoundThroughTheGlobal) {
  EXPECT_EQ(g_pErrorCodeTable, nullptr);
  ErrorCodeTable* first = GetErrorCodeTable();
  EXPECT_EQ(g_pErrorCodeTable, first);
  EXPECT_EQ(GetErrorCodeTable(), first);
  EXPECT_EQ(first->size(), 25u);
  // After release a later call builds a fresh table with the same 25 entries, so release can be
  // followed by further use.
  ReleaseErrorCodeTable();
  EXPECT_EQ(g_pErrorCodeTable, nullptr);
  EXPECT_EQ(GetErrorCodeTable()->size(), 25u);
}

TEST_F(ErrorCodeTableTest, NamesOfCodes) {
  const ErrorCodeTable& table = *GetErrorCodeTable();
  EXPECT_EQ(GetErrorCodeName(table, 12), "ERROR_PARAMTER_INVALID");
  // 308 lies in a hole, so the lookup answers an empty name instead of failing.
  EXPECT_EQ(GetErrorCodeName(table, 308), "");
}

// Every code the input-protection library reports has a name for the page.
TEST_F(ErrorCodeTableTest, NamesEveryCodeOfTheInputProtectionLibrary) {
  const ErrorCodeTable& table = *GetErrorCodeTable();
  using namespace iprotect;
  for (const int code :
       {kNotImplemented,      kParameterInvalid,  kKeyFormatInvalid,   kKeyTooBig,        kKeyModulusInvalid,
        kKeyDerInvalid,       kKeyUnusable,       kKeyDigestMismatch,  kUnknownAlgorithm, kPublicKeyNotReady,
        kFactorNotReady,      kEncryptFailed,     kFactorTooLong,      kContentTooLong,   kConvertTypeInvalid,
        kContentEmpty,        kContentTooShort,   kContentNotAccepted, kContentSimple,    kContentInDictionary,
        kContentTypeMismatch, kContentRuleUnknown}) {
    // Only a non-empty name is required; streaming the code names the one that lacks it.
    EXPECT_FALSE(GetErrorCodeName(table, code).empty()) << code;
  }
}

}  // namespace
