// The package signature check, with a key pair made by the test and the
// public half placed in the shipped Set.ini.
#include "core/signature.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <string>

#include "core/config_info.h"
#include "support/temp_dir.h"
#include "win32/module.h"

using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

std::string BnHex(const EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(key, name, &bn);
  char* hex = BN_bn2hex(bn);
  std::string text(hex);
  OPENSSL_free(hex);
  BN_free(bn);
  return text;
}

std::string SignHex(EVP_PKEY* key, const std::string& data) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestSignInit(context, nullptr, EVP_sha1(), nullptr, key);
  std::size_t size = 0;
  EVP_DigestSign(context, nullptr, &size, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  std::string signature(size, '\0');
  EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                 reinterpret_cast<const unsigned char*>(data.data()), data.size());
  EVP_MD_CTX_free(context);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : signature.substr(0, size)) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

class SignatureTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { key_ = EVP_RSA_gen(1024); }
  static void TearDownTestSuite() { EVP_PKEY_free(key_); }

  void SetUp() override {
    win32::SetModuleFileNameForTesting(dir_.wpath() + L"ridor-client");
    g_programConfig.ResetForTesting();
  }
  void TearDown() override {
    win32::SetModuleFileNameForTesting(L"");
    g_programConfig.ResetForTesting();
  }
  void ShipKey(const std::string& modulus, const std::string& exponent) {
    WriteFile(dir_.File("Set.ini"), "[PackageSignature]\nRsaModulus=" + modulus + "\nRsaExponent=" + exponent + "\n");
  }
  void ShipTestKey() { ShipKey(BnHex(key_, OSSL_PKEY_PARAM_RSA_N), BnHex(key_, OSSL_PKEY_PARAM_RSA_E)); }

  static int Verify(const std::string& signatureHex, const std::string& data, int hexLength) {
    return VerifyRsaSha1Signature(signatureHex.c_str(), reinterpret_cast<const unsigned char*>(data.data()),
                                  static_cast<int>(data.size()), hexLength);
  }
  static int Verify(const std::string& signatureHex, const std::string& data) {
    return Verify(signatureHex, data, static_cast<int>(signatureHex.size()));
  }

  static EVP_PKEY* key_;
  TempDir dir_;
};
EVP_PKEY* SignatureTest::key_ = nullptr;

const std::string kDigestFile = "{\"index.html\":\"0cc175b9c0f1b6a831c399e269772661\"}\r\n";

TEST_F(SignatureTest, BuiltInKeyIsTheDefault) {
  const RsaPublicKeyText key = GetPackageVerificationKey();
  EXPECT_EQ(key.modulusHex.size(), 256u);
  EXPECT_EQ(key.exponentHex, "10001");
}

TEST_F(SignatureTest, ValidSignatureVerifiesUnderTheShippedKey) {
  ShipTestKey();
  EXPECT_EQ(Verify(SignHex(key_, kDigestFile), kDigestFile), 1);
}

TEST_F(SignatureTest, ValidSignatureFailsUnderTheBuiltInKey) {
  EXPECT_EQ(Verify(SignHex(key_, kDigestFile), kDigestFile), -1);
}

TEST_F(SignatureTest, TamperedDataOrSignatureFails) {
  ShipTestKey();
  const std::string signature = SignHex(key_, kDigestFile);
  std::string data = kDigestFile;
  data[5] ^= 1;
  EXPECT_EQ(Verify(signature, data), -1);
  std::string flipped = signature;
  flipped[10] = flipped[10] == '0' ? '1' : '0';
  EXPECT_EQ(Verify(flipped, kDigestFile), -1);
}

TEST_F(SignatureTest, TruncatedOrMalformedSignatureTextFails) {
  ShipTestKey();
  const std::string signature = SignHex(key_, kDigestFile);
  const int size = static_cast<int>(signature.size());
  EXPECT_EQ(Verify(signature.substr(0, signature.size() - 2), kDigestFile), -1);
  EXPECT_EQ(Verify(signature, kDigestFile, size - 2), -1);  // length shorter than the text
  EXPECT_EQ(Verify(signature, kDigestFile, size + 2), -1);  // length beyond the text
  EXPECT_EQ(Verify(signature + "0", kDigestFile), -1);      // odd length
  std::string withNul = signature;
  withNul[20] = '\0';
  EXPECT_EQ(VerifyRsaSha1Signature(withNul.data(), reinterpret_cast<const unsigned char*>(kDigestFile.data()),
                                   static_cast<int>(kDigestFile.size()), size),
            -1);
  EXPECT_EQ(Verify("", kDigestFile), -1);
  EXPECT_EQ(VerifyRsaSha1Signature(nullptr, reinterpret_cast<const unsigned char*>(kDigestFile.data()),
                                   static_cast<int>(kDigestFile.size()), size),
            -1);
}

TEST_F(SignatureTest, BadShippedKeyFails) {
  const std::string signature = SignHex(key_, kDigestFile);
  ShipKey("NOT-HEX", "10001");
  EXPECT_EQ(Verify(signature, kDigestFile), -1);
}

}  // namespace
