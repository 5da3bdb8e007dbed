/*
 * Tests the util object that seals a machine fingerprint for a page. The fixture registers the
 * fingerprint, creates the "util" instance and gives its five properties default values. Each test
 * then installs a public key with SetPublicKey and asks GetMFM for the sealed text. Errors come
 * back as a code plus a message written into the caller's ErrorPair buffer. The sealed text is
 * checked by decrypting it with the same test RSA key. That shows the plaintext is the anti-replay
 * factor, one NUL byte and the fingerprint.
 */
#include "iprotect/ci_util_wrap.h"

#include <gtest/gtest.h>

#include <string>

#include "iprotect/error_codes.h"
#include "test_rsa.h"

namespace {

using iprotect_test::Key1024;
using iprotect_test::Key2048;

// Forty characters long. Its length counts against the RSA plaintext limit together with the
// factor, as FactorAndFingerprintMustFitTheKey works out.
constexpr char kFingerprint[] = "0123456789ABCDEF0123456789ABCDEF01234567";

// The caller's side of an error pair: a zero-filled buffer of its own.
struct ErrorPair {
  int code = 0;
  char buffer[iprotect::kMessageBufferSize] = {};
  // message starts out pointing at buffer, and the tests read the library's text back from buffer.
  // Zero-filling means a message the library never wrote streams as empty text.
  char* message = buffer;
};

// What a page does through the util object: initutil with the defaults,
// then the keys and the factor.
class CiUtilWrapTest : public testing::Test {
 protected:
  void SetUp() override {
    m_wrap.SetMachineFingerprint(kFingerprint);
    m_wrap.InitInstance("util");
    // The factor starts empty, so every test that needs GetMFM to succeed sets it first. Left
    // empty, GetMFM fails with kFactorNotReady, as MfmFailuresSetTheErrorPair shows.
    for (const auto& [key, value] : {std::pair{"anti-replay-type", "timestamp"},
                                     {"anti-replay-factor", ""},
                                     {"fingermark-type", "type_0"},
                                     {"algorithm", "rsa-rc4"},
                                     {"cipher-format-type", "layer1_raw_hex"}}) {
      m_wrap.SetProperty("util", key, value);
    }
  }

  bool SetKey(int index, const std::string& type, const std::string& value, const std::string& hmac, ErrorPair& error) {
    // The strings pass straight through as C strings. An empty hmac is accepted with no digest to
    // compare, which most tests rely on.
    return m_wrap.SetPublicKey("util", index, type.c_str(), value.c_str(), hmac.c_str(), error.code, &error.message);
  }

  // GetMFM's text, freed; or nothing with `error` set.
  std::optional<std::string> Mfm(ErrorPair& error) {
    // GetMFM hands out text that must go back through FreeMemory, so it is copied into a
    // std::string before being released.
    char* text = m_wrap.GetMFM("util", error.code, &error.message);
    if (text == nullptr) return std::nullopt;
    std::string copy(text);
    m_wrap.FreeMemory(text);
    return copy;
  }

  CiUtilWrap m_wrap;
};

TEST_F(CiUtilWrapTest, MfmIsTheFingerprintSealedWithTheFactor) {
  ErrorPair error;
  ASSERT_TRUE(SetKey(0, "der", Key2048().DerBase64(), "", error)) << error.buffer;
  m_wrap.SetProperty("util", "anti-replay-factor", "1700000000123");
  const std::optional<std::string> mfm = Mfm(error);
  ASSERT_TRUE(mfm.has_value()) << error.buffer;
  EXPECT_EQ(mfm->size(), 512u);  // a 2048-bit cipher in hex
  // Only upper-case hex digits may appear, matching the layer1_raw_hex default.
  EXPECT_EQ(mfm->find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // Open decrypts with RSA-OAEP and SHA-256, so a match shows the library seals with that padding.
  // The plaintext is the factor, one NUL separator and the fingerprint.
  EXPECT_EQ(Key2048().Open(*mfm), std::string("1700000000123") + '\0' + kFingerprint);
  // A fresh cipher each time: the padding is random.
  EXPECT_NE(Mfm(error), mfm);
}

TEST_F(CiUtilWrapTest, ModulusKeyBase64FormatAndNoFactor) {
  ErrorPair error;
  // Slot 1 is accepted as well as slot 0, and a key may be given as its bare modulus in hex.
  ASSERT_TRUE(SetKey(1, "modulus", Key2048().ModulusHex(), "", error)) << error.buffer;
  m_wrap.SetProperty("util", "anti-replay-type", "none");
  m_wrap.SetProperty("util", "cipher-format-type", "layer1_raw_base64");
  const std::optional<std::string> mfm = Mfm(error);
  ASSERT_TRUE(mfm.has_value()) << error.buffer;
  // With anti-replay-type none the factor is dropped but the NUL separator stays, so the plaintext
  // is one NUL followed by the fingerprint. The true argument makes Open read the text as base64.
  EXPECT_EQ(Key2048().Open(*mfm, true), std::string(1, '\0') + kFingerprint);
}

TEST_F(CiUtilWrapTest, KeyDigestIsChecked) {
  ErrorPair error;
  const std::string der = Key2048().DerBase64();
  // The digest is the lower-case hex SHA-256 of the base64 DER text itself, not of the decoded key
  // bytes.
  std::string digest = iprotect_test::Sha256Hex(der);
  EXPECT_TRUE(SetKey(0, "der", der, digest, error)) << error.buffer;
  // Upper-casing every digit must still match, so the library compares the digest without regard
  // to case.
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(SetKey(0, "der", der, digest, error)) << error.buffer;
  // A digest of any other text is refused with kKeyDigestMismatch.
  EXPECT_FALSE(SetKey(0, "der", der, iprotect_test::Sha256Hex(der + "x"), error));
  EXPECT_EQ(error.code, iprotect::kKeyDigestMismatch);
}

struct BadKeyCase {
  const char* what;
  int index;
  std::string type;
  std::string value;
  int expected;
};

TEST_F(CiUtilWrapTest, BadKeysAreRefusedWithTheirCode) {
  // A 1026-digit hex modulus, which the library refuses with kKeyTooBig rather than as a bad
  // format.
  const std::string tooBig = "1" + std::string(1025, '0');  // 4097 bits
  // Each case pairs one bad argument with its own code: slots outside 0 and 1, an unknown type, a
  // malformed value, or a key of the wrong kind for the type.
  const BadKeyCase cases[] = {
      {"index 2", 2, "der", Key2048().DerBase64(), iprotect::kParameterInvalid},
      {"index -1", -1, "der", Key2048().DerBase64(), iprotect::kParameterInvalid},
      {"unknown type", 0, "dsa", Key2048().DerBase64(), iprotect::kParameterInvalid},
      {"sm2 point too short", 0, "sm2", "04AB", iprotect::kKeyFormatInvalid},
      {"sm2 with an rsa key", 0, "sm2", Key2048().DerBase64(), iprotect::kKeyUnusable},
      {"modulus not hex", 0, "modulus", "XYZ", iprotect::kKeyFormatInvalid},
      {"empty modulus", 0, "modulus", "", iprotect::kKeyFormatInvalid},
      {"modulus too big", 0, "modulus", tooBig, iprotect::kKeyTooBig},
      {"modulus too small", 0, "modulus", "C5", iprotect::kKeyUnusable},
      {"der not base64", 0, "der", "!!!", iprotect::kKeyDerInvalid},
      {"der not a key", 0, "der", "AAECAwQF", iprotect::kKeyDerInvalid},
  };
  for (const BadKeyCase& c : cases) {
    ErrorPair error;
    EXPECT_FALSE(SetKey(c.index, c.type, c.value, "", error)) << c.what;
    EXPECT_EQ(error.code, c.expected) << c.what;
    // Every refusal writes a message into the caller's buffer as well as setting the code.
    EXPECT_NE(error.buffer[0], '\0') << c.what << ": no message";
  }
  ErrorPair error;
  // After eleven refusals no key is installed, so GetMFM reports kPublicKeyNotReady.
  EXPECT_FALSE(Mfm(error).has_value());
  EXPECT_EQ(error.code, iprotect::kPublicKeyNotReady) << "a refused key must not be kept";
}

struct MfmFailureCase {
  const char* what;
  const char* key;
  std::string value;
  int expected;
};

TEST_F(CiUtilWrapTest, MfmFailuresSetTheErrorPair) {
  const MfmFailureCase cases[] = {
      {"no factor", "anti-replay-factor", "", iprotect::kFactorNotReady},
      {"long factor", "anti-replay-factor", std::string(65, '7'), iprotect::kFactorTooLong},
      {"algorithm", "algorithm", "sm2-sm4", iprotect::kUnknownAlgorithm},
      {"fingermark", "fingermark-type", "type_1", iprotect::kNotImplemented},
      {"format", "cipher-format-type", "layer2_raw_hex", iprotect::kParameterInvalid},
      {"replay type", "anti-replay-type", "counter", iprotect::kParameterInvalid},
  };
  for (const MfmFailureCase& c : cases) {
    // SetUp runs again so the property changed by the previous case goes back to its default. It
    // also re-creates the instance, which drops the key, hence SetKey below.
    SetUp();
    ErrorPair error;
    ASSERT_TRUE(SetKey(0, "der", Key2048().DerBase64(), "", error));
    // A valid factor is set so that only the property changed next can make GetMFM fail. The "no
    // factor" case clears it again.
    m_wrap.SetProperty("util", "anti-replay-factor", "42");
    m_wrap.SetProperty("util", c.key, c.value.c_str());
    EXPECT_FALSE(Mfm(error).has_value()) << c.what;
    EXPECT_EQ(error.code, c.expected) << c.what;
    EXPECT_NE(error.buffer[0], '\0') << c.what;
  }
}

TEST_F(CiUtilWrapTest, FactorAndFingerprintMustFitTheKey) {
  ErrorPair error;
  ASSERT_TRUE(SetKey(0, "der", Key1024().DerBase64(), "", error));
  // A 1024-bit key under OAEP with SHA-256 holds at most 128 − 2·32 − 2 = 62 bytes. A 30-character
  // factor gives 30 + 1 + 40 = 71 bytes, too long; "1" gives 1 + 1 + 40 = 42, which fits.
  m_wrap.SetProperty("util", "anti-replay-factor", std::string(30, '1').c_str());
  EXPECT_FALSE(Mfm(error).has_value());
  EXPECT_EQ(error.code, iprotect::kContentTooLong);
  m_wrap.SetProperty("util", "anti-replay-factor", "1");
  EXPECT_TRUE(Mfm(error).has_value()) << error.buffer;
}

TEST_F(CiUtilWrapTest, WithoutFingerprintOrInstanceThereIsNoMfm) {
  ErrorPair error;
  ASSERT_TRUE(SetKey(0, "der", Key2048().DerBase64(), "", error));
  m_wrap.SetProperty("util", "anti-replay-factor", "42");
  // With key and factor in place, an empty fingerprint alone makes GetMFM fail with
  // kEncryptFailed.
  m_wrap.SetMachineFingerprint("");
  EXPECT_FALSE(Mfm(error).has_value());
  EXPECT_EQ(error.code, iprotect::kEncryptFailed);

  // An instance name that was never initialised is refused with kParameterInvalid, and
  // SetPublicKey on it fails too.
  EXPECT_EQ(m_wrap.GetMFM("other", error.code, &error.message), nullptr);
  EXPECT_EQ(error.code, iprotect::kParameterInvalid);
  EXPECT_FALSE(m_wrap.SetPublicKey("other", 0, "der", Key2048().DerBase64().c_str(), "", error.code, &error.message));
}

TEST_F(CiUtilWrapTest, InitInstanceAgainStartsAfresh) {
  ErrorPair error;
  ASSERT_TRUE(SetKey(0, "der", Key2048().DerBase64(), "", error));
  m_wrap.SetProperty("util", "anti-replay-factor", "42");
  ASSERT_TRUE(Mfm(error).has_value());
  // InitInstance on an existing name discards its key, so GetMFM reports kPublicKeyNotReady again.
  m_wrap.InitInstance("util");
  EXPECT_FALSE(Mfm(error).has_value());
  EXPECT_EQ(error.code, iprotect::kPublicKeyNotReady);
}

TEST_F(CiUtilWrapTest, FreeMemoryIgnoresWhatItDidNotHandOut) {
  ErrorPair error;
  ASSERT_TRUE(SetKey(0, "der", Key2048().DerBase64(), "", error));
  m_wrap.SetProperty("util", "anti-replay-factor", "42");
  char* text = m_wrap.GetMFM("util", error.code, &error.message);
  ASSERT_NE(text, nullptr);
  m_wrap.FreeMemory(text);
  m_wrap.FreeMemory(text);  // twice: already gone, left alone
  char local[8] = {};
  // A stack buffer and null must be ignored; the test passes by not crashing.
  m_wrap.FreeMemory(local);
  m_wrap.FreeMemory(nullptr);
}

TEST_F(CiUtilWrapTest, AnErrorPairWithoutBufferGetsOnlyTheCode) {
  int code = 0;
  // With no message pointer at all, the code is still set.
  EXPECT_EQ(m_wrap.GetMFM("util", code, nullptr), nullptr);
  EXPECT_EQ(code, iprotect::kPublicKeyNotReady);
  char* none = nullptr;
  // A pointer to a null message pointer is also accepted without a message being written.
  EXPECT_EQ(m_wrap.GetMFM("util", code, &none), nullptr);
}

}  // namespace
