// The signing library against a real SoftHSM2 token made by each test: keys
// and a throw-away CA of the test, signatures checked by OpenSSL against the
// certificates, PINs given through a PIN prompt stand-in.
#include "isign/ci_sign_wrap.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>

#include "isign/library_memory.h"
#include "signing_ca.h"
#include "softhsm_token.h"

namespace {

using isign::Bytes;
using isign_test::Envelope;
using isign_test::Seal;
using isign_test::SigningCa;
using isign_test::SoftHsmToken;

// The outcome of one library call: whether it succeeded, the text it returned, and the error text
// fetched right after a failure.
struct Answer {
  bool ok = false;
  std::string text;
  std::string error;
};

// Reads a text result the way the library's callers do: "E:1000" or an
// empty text is a failure, the error is asked at once, every non-empty text
// goes back through FreeMemory.
Answer TakeText(CiSignWrap& wrap, char* result) {
  Answer answer;
  if (result == nullptr) return answer;
  // The text is copied before FreeMemory releases the library's buffer.
  answer.text = result;
  if (*result != '\0') wrap.FreeMemory(result);
  // kFailure is the library's failure text, which other tests compare with "E:1000"; an empty text
  // also counts as failure.
  answer.ok = !answer.text.empty() && answer.text != CiSignWrap::kFailure;
  if (!answer.ok) {
    // GetLastError may answer null. The error is fetched only on failure, so a success leaves it
    // unread, as SelectedCertificateIsAnsweredAsBase64Der expects.
    if (char* error = wrap.GetLastError()) {
      answer.error = error;
      wrap.FreeMemory(error);
    }
  }
  return answer;
}

// The same reading for calls that answer with a bool: on false the error is fetched, copied and
// freed at once.
Answer TakeBool(CiSignWrap& wrap, bool result) {
  Answer answer;
  answer.ok = result;
  if (!result) {
    if (char* error = wrap.GetLastError()) {
      answer.error = error;
      wrap.FreeMemory(error);
    }
  }
  return answer;
}

Bytes FromBase64(const std::string& text) {
  Bytes out;
  // A text that is not base64 fails the calling test, but out is still returned so the test can go
  // on.
  EXPECT_TRUE(isign::FromBase64(text, out)) << text;
  return out;
}

Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // A parse failure is reported against the calling test, and value is returned as the reader left
  // it.
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

// gtest builds a new fixture for each test, so every test has its own token_, ca_ and rsaKey_.
class SigningTest : public ::testing::Test {
 protected:
  // A key pair of the test on the token and its certificate from the CA.
  isign::X509Ptr PutSigner(EVP_PKEY* key, const std::string& commonName, const char* usage, const std::string& label,
                           const Bytes& id) {
    // Key and certificate share label and id on the token. The label is what the library's list
    // reports as csp-container-name.
    token_.ImportKey(key, label, id);
    isign::X509Ptr cert = ca_.Issue(key, commonName, usage);
    token_.WriteCertificate(cert.get(), label, id);
    return cert;
  }

  isign::X509Ptr PutRsaSigner() {
    // Kept in rsaKey_ so a test can import the same private key again after deleting it. The id
    // 0x01 is the object pkcs11-tool's "--id 01" names.
    rsaKey_ = isign_test::NewRsaKey(2048);
    return PutSigner(rsaKey_.get(), "Signer One", isign_test::kSigningUsage, "signer-one", {0x01});
  }

  Json::Value List(CiSignWrap& wrap, int type, const char* csp, int spec) {
    // A failed list fails the calling test, and bad JSON does too via ParseJson.
    const Answer list = TakeText(wrap, wrap.GetCertList(type, csp, spec));
    EXPECT_TRUE(list.ok) << list.error;
    return ParseJson(list.text);
  }

  bool SelectFirst(CiSignWrap& wrap, int type) {
    // Selects with the first listed entry's subject, issuer and serial; answers false when the
    // list is empty or SelectCert refuses.
    const Json::Value list = List(wrap, type, "", 0);
    if (list.size() == 0) return false;
    return wrap.SelectCert(list[0]["subject-dn"].asCString(), list[0]["issuer-dn"].asCString(),
                           list[0]["serial-number"].asCString());
  }

  SoftHsmToken token_;
  SigningCa ca_;
  isign::EvpPkeyPtr rsaKey_;
};

TEST_F(SigningTest, ListsSelectsAndSignsWithEverySignTypeAndFormat) {
  const isign::X509Ptr cert = PutRsaSigner();
  CiSignWrap wrap(token_.Settings());
  // Only one signer is on the token, so the RSA list has one entry. Its fields are the ones
  // SelectCert and other tests read back.
  const Json::Value list = List(wrap, CiSignWrap::kRsa, "", 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["subject-dn"].asString(), "CN=Signer One,O=Isign Test");
  EXPECT_EQ(list[0]["issuer-dn"].asString(), "CN=Isign Test CA,O=Isign Test");
  EXPECT_EQ(list[0]["serial-number"].asString(), "1001");
  EXPECT_EQ(list[0]["csp-name"].asString(), "isign-test");
  EXPECT_EQ(list[0]["csp-container-name"].asString(), "signer-one");
  EXPECT_EQ(list[0]["csp-container-key-spec"].asString(), "signature");
  ASSERT_TRUE(wrap.SelectCert(list[0]["subject-dn"].asCString(), list[0]["issuer-dn"].asCString(), "1001"));

  // Non-ASCII text: each verification below checks the signature against these exact bytes.
  const std::string text = "转账 100.00 to account 42";
  struct Case {
    int type;
    int format;
  };
  const Case cases[] = {{CiSignWrap::kPkcs1Attach, CiSignWrap::kRaw}, {CiSignWrap::kPkcs1Attach, CiSignWrap::kDer},
                        {CiSignWrap::kPkcs1, CiSignWrap::kRaw},       {CiSignWrap::kPkcs1, CiSignWrap::kDer},
                        {CiSignWrap::kPkcs7Attach, CiSignWrap::kRaw}, {CiSignWrap::kPkcs7Attach, CiSignWrap::kDer}};
  Bytes plain;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " format " << c.format);
    // The same text is signed with SHA256 for every type and format pair. Both formats come back
    // as base64 text and are decoded the same way.
    const Answer signature = TakeText(wrap, wrap.Sign("SHA256", c.type, c.format, text.c_str()));
    ASSERT_TRUE(signature.ok) << signature.error;
    const Bytes der = FromBase64(signature.text);
    // kPkcs1 yields a bare signature, verified directly with the certificate's public key.
    if (c.type == CiSignWrap::kPkcs1) {
      EXPECT_TRUE(isign_test::VerifyPlain(cert.get(), EVP_sha256(), text, der));
      plain = der;
      continue;
    }
    // The other types yield a CMS SignedData, which the CA checks against the text.
    EXPECT_TRUE(ca_.VerifySignedData(der, text));
    const unsigned char* p = der.data();
    isign::CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
    ASSERT_TRUE(cms);
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
    if (c.type == CiSignWrap::kPkcs7Attach) {
      // kPkcs7Attach carries signed attributes, at least three of them.
      EXPECT_GE(CMS_signed_get_attr_count(signer), 3);
    } else {
      // Without signed attributes the signature is the plain one over the text.
      EXPECT_EQ(CMS_signed_get_attr_count(signer), -1);
      const ASN1_OCTET_STRING* inside = CMS_SignerInfo_get0_signature(signer);
      const Bytes signatureInside(inside->data, inside->data + inside->length);
      EXPECT_TRUE(isign_test::VerifyPlain(cert.get(), EVP_sha256(), text, signatureInside));
    }
  }
  // One PIN request for the whole series: the PIN is kept per token.
  EXPECT_EQ(token_.PinRequests(), 1);
  // The descriptions recorded by the token helper must name the token label.
  EXPECT_NE(token_.Descriptions().find("isign-test"), std::string::npos);
}

TEST_F(SigningTest, KeyTakenOffTheTokenAndPutBackSignsAgain) {
  const isign::X509Ptr cert = PutRsaSigner();
  CiSignWrap wrap(token_.Settings());
  ASSERT_TRUE(SelectFirst(wrap, CiSignWrap::kRsa));
  const std::string text = "order 1";
  // Every call signs the same text with the selection made before, so only the key's presence on
  // the token changes between calls.
  const auto sign = [&] {
    return TakeText(wrap, wrap.Sign("SHA256", CiSignWrap::kPkcs1, CiSignWrap::kRaw, text.c_str()));
  };
  ASSERT_TRUE(sign().ok);
  // Another program takes the private key off the token while this one
  // keeps its session: the key's handle that signed before is gone with it.
  ASSERT_EQ(
      isign_test::Run({"pkcs11-tool", "--module", isign_test::kSoftHsmModule, "--token-label", "isign-test", "--login",
                       "--pin", isign_test::kUserPin, "--delete-object", "--type", "privkey", "--id", "01"}),
      0);
  // With the private key deleted, the signature fails even though the certificate and selection
  // remain.
  EXPECT_FALSE(sign().ok);
  // Put back, it signs again: the failed signature did not keep the old handle.
  token_.ImportKey(rsaKey_.get(), "signer-one", {0x01});
  const Answer again = sign();
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_TRUE(isign_test::VerifyPlain(cert.get(), EVP_sha256(), text, FromBase64(again.text)));
}

TEST_F(SigningTest, HashNamesAreCheckedAgainstTheList) {
  const isign::X509Ptr cert = PutRsaSigner();
  CiSignWrap wrap(token_.Settings());
  ASSERT_TRUE(SelectFirst(wrap, CiSignWrap::kRsa));
  struct Case {
    const char* name;
    const EVP_MD* md;  // null: refused
  };
  // A 17-character name, refused like the unknown ones.
  const std::string tooLong(17, 'S');
  // Hash names match without regard to case, and an empty name signs with SHA-256. MD5, SM3, the
  // hyphenated spelling and the over-long name are refused.
  const Case cases[] = {{"SHA1", EVP_sha1()},     {"sha256", EVP_sha256()}, {"SHA384", EVP_sha384()},
                        {"Sha512", EVP_sha512()}, {"", EVP_sha256()},       {"MD5", nullptr},
                        {"SM3", nullptr},         {"SHA-256", nullptr},     {tooLong.c_str(), nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer signature = TakeText(wrap, wrap.Sign(c.name, CiSignWrap::kPkcs1, CiSignWrap::kRaw, "pay 1"));
    if (c.md == nullptr) {
      EXPECT_FALSE(signature.ok);
      // Each refusal answers the failure text and leaves a non-empty error.
      EXPECT_EQ(signature.text, "E:1000");
      EXPECT_FALSE(signature.error.empty());
    } else {
      ASSERT_TRUE(signature.ok) << signature.error;
      EXPECT_TRUE(isign_test::VerifyPlain(cert.get(), c.md, "pay 1", FromBase64(signature.text)));
    }
  }
}

TEST_F(SigningTest, ListFiltersByTypeTokenAndKeySpec) {
  PutRsaSigner();
  // A second RSA key certified with the encryption usage. It is listed under kExchange, not
  // kSignature.
  isign::EvpPkeyPtr exchangeKey = isign_test::NewRsaKey(1024);
  PutSigner(exchangeKey.get(), "Exchange", isign_test::kEncryptionUsage, "exchange", {0x02});
  isign::EvpPkeyPtr sm2 = isign_test::NewSm2Key();
  // An SM2 certificate written without any key on the token, yet still listed under kSm2.
  const isign::X509Ptr sm2Cert = ca_.Issue(sm2.get(), "SM2 Holder", isign_test::kSigningUsage);
  token_.WriteCertificate(sm2Cert.get(), "sm2-holder", {0x03});
  // A second token with no objects, so filtering by its label lists nothing.
  token_.AddToken("other-token", isign_test::kUserPin);

  CiSignWrap wrap(token_.Settings());
  struct Case {
    int type;
    const char* csp;
    int spec;
    std::vector<std::string> commonNames;
  };
  // A null or empty csp covers every token. An unknown token label gives an empty list, not an
  // error.
  const Case cases[] = {
      {CiSignWrap::kRsa, "", CiSignWrap::kAnySpec, {"Exchange", "Signer One"}},  // by container name
      {CiSignWrap::kRsa, "isign-test", CiSignWrap::kSignature, {"Signer One"}},
      {CiSignWrap::kRsa, nullptr, CiSignWrap::kExchange, {"Exchange"}},
      {CiSignWrap::kSm2, "", CiSignWrap::kAnySpec, {"SM2 Holder"}},
      {CiSignWrap::kRsa, "other-token", CiSignWrap::kAnySpec, {}},
      {CiSignWrap::kRsa, "no-such-token", CiSignWrap::kAnySpec, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << (c.csp ? c.csp : "null") << " " << c.spec);
    const Json::Value list = List(wrap, c.type, c.csp, c.spec);
    std::vector<std::string> names;
    for (const Json::Value& item : list) names.push_back(item["subject-cn"].asString());
    // Names are compared as ordered vectors, so each case's expected order matters.
    EXPECT_EQ(names, c.commonNames);
  }
  const Json::Value sm2List = List(wrap, CiSignWrap::kSm2, "", 0);
  // SM2 entries report their type as "SM2".
  EXPECT_EQ(sm2List[0]["type"].asString(), "SM2");
  // An empty list is a text of its own, never an empty result.
  EXPECT_EQ(TakeText(wrap, wrap.GetCertList(CiSignWrap::kRsa, "other-token", 0)).text, "[]");
  // Unknown arguments are errors, not silent defaults.
  EXPECT_FALSE(TakeText(wrap, wrap.GetCertList(7, "", 0)).ok);
  EXPECT_FALSE(TakeText(wrap, wrap.GetCertList(0, "", 9)).ok);
  EXPECT_FALSE(TakeText(wrap, wrap.GetCertList(0, std::string(33, 'x').c_str(), 0)).ok);
}

TEST_F(SigningTest, SelectionNamesExactlyOneCertificate) {
  PutRsaSigner();
  isign::EvpPkeyPtr second = isign_test::NewRsaKey(1024);
  // Two signers from the same CA, whose serials 1001 and 1002 the cases below name.
  PutSigner(second.get(), "Signer Two", isign_test::kSigningUsage, "signer-two", {0x02});
  CiSignWrap wrap(token_.Settings());
  const char* issuer = "CN=Isign Test CA,O=Isign Test";
  struct Case {
    const char* subject;
    const char* issuer;
    const char* serial;
    bool selects;
    const char* cn;
  };
  // Empty fields match anything. Selection succeeds only when the given fields match exactly one
  // certificate, and fails with an error otherwise.
  const Case cases[] = {
      {"CN=Signer Two,O=Isign Test", issuer, "1002", true, "Signer Two"},
      {"", issuer, "001001", true, "Signer One"},  // leading zeros and case do not count
      {"", "", "1002", true, "Signer Two"},
      {"", issuer, "", false, nullptr},  // two match
      {"", "", "", false, nullptr},
      {"CN=Nobody", issuer, "", false, nullptr},
      {"CN=Signer Two,O=Isign Test", issuer, "1001", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.subject << "|" << c.serial);
    const Answer selected = TakeBool(wrap, wrap.SelectCert(c.subject, c.issuer, c.serial));
    EXPECT_EQ(selected.ok, c.selects) << selected.error;
    if (!c.selects) {
      EXPECT_FALSE(selected.error.empty());
      continue;
    }
    // After a selection, GetSignCertInfo describes the selected certificate as JSON.
    const Answer info = TakeText(wrap, wrap.GetSignCertInfo());
    ASSERT_TRUE(info.ok) << info.error;
    const Json::Value fields = ParseJson(info.text);
    EXPECT_EQ(fields["subject-cn"].asString(), c.cn);
    // The container name follows from which signer was picked: its token label.
    EXPECT_EQ(fields["csp-container-name"].asString(), std::string(c.cn) == "Signer One" ? "signer-one" : "signer-two");
    EXPECT_EQ(fields["csp-name"].asString(), "isign-test");
    EXPECT_GT(fields["key-length"].asInt(), 0);
  }
}

TEST_F(SigningTest, SelectedCertificateIsAnsweredAsBase64Der) {
  const isign::X509Ptr cert = PutRsaSigner();
  CiSignWrap wrap(token_.Settings());
  // Before any selection, GetSignCert fails with an error, and so does Sign.
  const Answer before = TakeText(wrap, wrap.GetSignCert());
  EXPECT_FALSE(before.ok);
  EXPECT_FALSE(before.error.empty());
  EXPECT_FALSE(TakeText(wrap, wrap.Sign("", CiSignWrap::kPkcs1, 0, "x")).ok);
  ASSERT_TRUE(SelectFirst(wrap, CiSignWrap::kRsa));
  const Answer der = TakeText(wrap, wrap.GetSignCert());
  ASSERT_TRUE(der.ok);
  // The answer is the selected certificate's DER, base64-encoded.
  EXPECT_EQ(FromBase64(der.text), isign::CertificateDer(cert.get()));
  // The error of a failure is told once; a success leaves none.
  EXPECT_EQ(wrap.GetLastError(), nullptr);
}

TEST_F(SigningTest, WrongPinFailsWithTheLibrarysTextAndIsNotRetried) {
  PutRsaSigner();
  CiSignWrap wrap(token_.Settings());
  ASSERT_TRUE(SelectFirst(wrap, CiSignWrap::kRsa));
  token_.AnswerPin("0000-wrong");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const Answer refused = TakeText(wrap, wrap.Sign("SHA256", CiSignWrap::kPkcs1, 0, "pay 2"));
    EXPECT_EQ(refused.text, "E:1000");
    EXPECT_NE(refused.error.find("wrong PIN"), std::string::npos) << refused.error;
    // The error explains the refusal without repeating the PIN that was typed.
    EXPECT_EQ(refused.error.find("0000-wrong"), std::string::npos);
    // One prompt per call: the library never tries a refused PIN again.
    EXPECT_EQ(token_.PinRequests(), attempt);
  }
  // With the right PIN the next signature prompts once more, making three requests, and succeeds.
  token_.AnswerPin(isign_test::kUserPin);
  EXPECT_TRUE(TakeText(wrap, wrap.Sign("SHA256", CiSignWrap::kPkcs1, 0, "pay 2")).ok);
  EXPECT_EQ(token_.PinRequests(), 3);
}

TEST_F(SigningTest, CancelledPinPromptFails) {
  PutRsaSigner();
  CiSignWrap wrap(token_.Settings());
  ASSERT_TRUE(SelectFirst(wrap, CiSignWrap::kRsa));
  // An empty answer from the prompt counts as cancelling, and the error says so.
  token_.AnswerPin("");
  const Answer cancelled = TakeText(wrap, wrap.Sign("SHA256", CiSignWrap::kPkcs1, 0, "pay 3"));
  EXPECT_EQ(cancelled.text, "E:1000");
  EXPECT_NE(cancelled.error.find("cancelled"), std::string::npos) << cancelled.error;
}

TEST_F(SigningTest, MissingPinPromptProgramFails) {
  PutRsaSigner();
  isign::Settings settings = token_.Settings();
  // The prompt program does not exist, so signing fails with an error naming the PIN prompt.
  settings.pinEntryProgram = token_.Folder() + "/no-such-pinentry";
  CiSignWrap wrap(settings);
  ASSERT_TRUE(SelectFirst(wrap, CiSignWrap::kRsa));
  const Answer failed = TakeText(wrap, wrap.Sign("SHA256", CiSignWrap::kPkcs1, 0, "pay"));
  EXPECT_NE(failed.error.find("PIN prompt"), std::string::npos) << failed.error;
}

// A page names one key: a key plugged in is known whether or not its PIN
// was asked yet, and forgetting its PIN makes the next signature ask again.
TEST_F(SigningTest, ANamedKeyForgetsItsPinAndAnUnknownOneIsSaid) {
  PutRsaSigner();
  CiSignWrap wrap(token_.Settings());
  // ForgetPin succeeds for a plugged-in token's label even before any PIN was asked.
  EXPECT_TRUE(wrap.ForgetPin("isign-test"));
  ASSERT_TRUE(SelectFirst(wrap, CiSignWrap::kRsa));
  EXPECT_TRUE(TakeText(wrap, wrap.Sign("", CiSignWrap::kPkcs1, 0, "a")).ok);
  EXPECT_TRUE(TakeText(wrap, wrap.Sign("", CiSignWrap::kPkcs1, 0, "b")).ok);
  // The PIN given for the first signature is reused for the second.
  EXPECT_EQ(token_.PinRequests(), 1);
  EXPECT_TRUE(wrap.ForgetPin("isign-test"));
  EXPECT_TRUE(TakeText(wrap, wrap.Sign("", CiSignWrap::kPkcs1, 0, "c")).ok);
  EXPECT_EQ(token_.PinRequests(), 2);

  // Unknown, empty and null labels are refused. Each leaves an error that is fetched and freed
  // here.
  for (const char* unknown : {"other-label", "", static_cast<const char*>(nullptr)}) {
    EXPECT_FALSE(wrap.ForgetPin(unknown));
    char* error = wrap.GetLastError();
    ASSERT_NE(error, nullptr);
    wrap.FreeMemory(error);
  }
  // Forgetting another key's PIN left this one's.
  EXPECT_TRUE(TakeText(wrap, wrap.Sign("", CiSignWrap::kPkcs1, 0, "d")).ok);
  EXPECT_EQ(token_.PinRequests(), 2);
}

TEST_F(SigningTest, PinIsKeptPerProcessUntilCleared) {
  PutRsaSigner();
  {
    CiSignWrap first(token_.Settings());
    ASSERT_TRUE(SelectFirst(first, CiSignWrap::kRsa));
    CiSignWrap second(token_.Settings());
    ASSERT_TRUE(SelectFirst(second, CiSignWrap::kRsa));
    EXPECT_TRUE(TakeText(first, first.Sign("", CiSignWrap::kPkcs1, 0, "a")).ok);
    EXPECT_TRUE(TakeText(second, second.Sign("", CiSignWrap::kPkcs1, 0, "b")).ok);
    // Two instances share the cached PIN, so the second signs with no prompt of its own.
    EXPECT_EQ(token_.PinRequests(), 1);

    // Clearing another label leaves this token's PIN cached.
    CiSignWrap::ClearPINCodeCache("other-label");
    EXPECT_TRUE(TakeText(first, first.Sign("", CiSignWrap::kPkcs1, 0, "c")).ok);
    EXPECT_EQ(token_.PinRequests(), 1);

    // Clearing this label makes the next signature prompt again, even from the other instance.
    CiSignWrap::ClearPINCodeCache("isign-test");
    EXPECT_TRUE(TakeText(second, second.Sign("", CiSignWrap::kPkcs1, 0, "d")).ok);
    EXPECT_EQ(token_.PinRequests(), 2);
    // After this clear with null and the end of both instances, the third instance's signature
    // prompts again, bringing the count to three.
    CiSignWrap::ClearPINCodeCache(nullptr);
    // The first instance goes; the module stays initialised for the second.
  }
  CiSignWrap third(token_.Settings());
  ASSERT_TRUE(SelectFirst(third, CiSignWrap::kRsa));
  EXPECT_TRUE(TakeText(third, third.Sign("", CiSignWrap::kPkcs7Attach, 0, "e")).ok);
  EXPECT_EQ(token_.PinRequests(), 3);
}

TEST_F(SigningTest, InstancesShareOneModuleInitialisation) {
  const isign::X509Ptr cert = PutRsaSigner();
  // Held by a unique_ptr so it can be destroyed while the second instance is still in use.
  auto first = std::make_unique<CiSignWrap>(token_.Settings());
  CiSignWrap second(token_.Settings());
  ASSERT_TRUE(SelectFirst(*first, CiSignWrap::kRsa));
  ASSERT_TRUE(SelectFirst(second, CiSignWrap::kRsa));
  EXPECT_TRUE(TakeText(*first, first->Sign("", CiSignWrap::kPkcs1, 0, "x")).ok);
  first.reset();  // must not finalise the module under the second instance
  const Answer after = TakeText(second, second.Sign("", CiSignWrap::kPkcs1, 0, "y"));
  ASSERT_TRUE(after.ok) << after.error;
  EXPECT_TRUE(isign_test::VerifyPlain(cert.get(), EVP_sha256(), "y", FromBase64(after.text)));
  // One PIN request serves both instances.
  EXPECT_EQ(token_.PinRequests(), 1);
}

TEST_F(SigningTest, Sm2SigningWithoutAConfiguredMechanismFailsClearly) {
  isign::EvpPkeyPtr sm2 = isign_test::NewSm2Key();
  const isign::X509Ptr cert = ca_.Issue(sm2.get(), "SM2 Holder", isign_test::kSigningUsage);
  // Only the certificate is written, with no key on the token. Signing with SM3 is refused with an
  // error naming SM2.
  token_.WriteCertificate(cert.get(), "sm2-holder", {0x03});
  CiSignWrap wrap(token_.Settings());
  ASSERT_TRUE(SelectFirst(wrap, CiSignWrap::kSm2));
  const Answer failed = TakeText(wrap, wrap.Sign("SM3", CiSignWrap::kPkcs1, CiSignWrap::kDer, "pay"));
  EXPECT_EQ(failed.text, "E:1000");
  EXPECT_NE(failed.error.find("SM2"), std::string::npos) << failed.error;
  // No PIN is asked for a signature that cannot be made.
  EXPECT_EQ(token_.PinRequests(), 0);
}

TEST_F(SigningTest, PageTextIsLengthChecked) {
  PutRsaSigner();
  CiSignWrap wrap(token_.Settings());
  ASSERT_TRUE(SelectFirst(wrap, CiSignWrap::kRsa));
  // 1 MiB plus one byte, which is refused; so are an empty text, type 3 and format 2.
  const std::string hugeText(1024 * 1024 + 1, 'a');
  const std::string longCn(65, 'c');
  // A 1025-character DN and a 65-character CN are refused too, and the CN error names "subject
  // CN".
  const std::string longDn(1025, 'd');
  EXPECT_FALSE(TakeText(wrap, wrap.Sign("", CiSignWrap::kPkcs1, 0, hugeText.c_str())).ok);
  EXPECT_FALSE(TakeText(wrap, wrap.Sign("", CiSignWrap::kPkcs1, 0, "")).ok);
  EXPECT_FALSE(TakeText(wrap, wrap.Sign("", 3, 0, "x")).ok);
  EXPECT_FALSE(TakeText(wrap, wrap.Sign("", CiSignWrap::kPkcs1, 2, "x")).ok);
  EXPECT_FALSE(TakeBool(wrap, wrap.SelectCert(longDn.c_str(), "", "")).ok);
  const Answer request = TakeText(wrap, wrap.CreateX509ReqData(0, 0, 2048, 2, longCn.c_str(), "", "c"));
  EXPECT_FALSE(request.ok);
  EXPECT_NE(request.error.find("subject CN"), std::string::npos);
  // None of these refusals asks for a PIN.
  EXPECT_EQ(token_.PinRequests(), 0);
}

TEST_F(SigningTest, RequestIsIssuedImportedListedAndSigns) {
  CiSignWrap wrap(token_.Settings());
  struct Case {
    int bits;
    bool withObjectKey;
    const char* container;
  };
  // One case passes the object-key out-parameter and names a container; the other passes neither.
  const Case cases[] = {{2048, true, "my-container"}, {1024, false, ""}};
  int expectedListed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    // Filled by the library only when its address is passed.
    char* objectKey = nullptr;
    const std::string cn = "张三 " + std::to_string(c.bits);
    char* result = c.withObjectKey
                       ? wrap.CreateX509ReqData(CiSignWrap::kRsa, CiSignWrap::kSingle, c.bits, CiSignWrap::kSignature,
                                                cn.c_str(), "isign-test", c.container, &objectKey)
                       : wrap.CreateX509ReqData(CiSignWrap::kRsa, CiSignWrap::kSingle, c.bits, CiSignWrap::kSignature,
                                                cn.c_str(), "", c.container);
    // Copied into key; empty when no object key was asked for.
    std::string key = objectKey != nullptr ? objectKey : "";
    const Answer request = TakeText(wrap, result);
    ASSERT_TRUE(request.ok) << request.error;
    EXPECT_EQ(key.empty(), !c.withObjectKey);

    const Bytes der = FromBase64(request.text);
    const unsigned char* p = der.data();
    isign::X509ReqPtr csr(d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size())));
    ASSERT_TRUE(csr);
    // The request's self-signature verifies, the CN is kept exactly (non-ASCII included), and the
    // key has the requested size.
    EXPECT_EQ(X509_REQ_verify(csr.get(), X509_REQ_get0_pubkey(csr.get())), 1);
    EXPECT_EQ(isign::CommonName(X509_REQ_get_subject_name(csr.get())), cn);
    EXPECT_EQ(EVP_PKEY_get_bits(X509_REQ_get0_pubkey(csr.get())), c.bits);

    // The CA answers the request with a signing certificate, which is imported with the object key
    // when one was handed out.
    const isign::X509Ptr cert = ca_.IssueForRequest(csr.get(), isign_test::kSigningUsage);
    const std::string certText = isign::Base64(isign::CertificateDer(cert.get()));
    const Answer imported =
        TakeBool(wrap, c.withObjectKey ? wrap.ImportCertData(certText.c_str(), "", "", "", key.c_str())
                                       : wrap.ImportCertData(certText.c_str(), "", "", ""));
    ASSERT_TRUE(imported.ok) << imported.error;
    // Importing again changes nothing.
    EXPECT_TRUE(wrap.ImportCertData(certText.c_str(), "", "", ""));
    ++expectedListed;
    // A certificate of another key, even one named by this key's object
    // key, is refused and the key keeps its certificate.
    isign::EvpPkeyPtr otherKey = isign_test::NewRsaKey(1024);
    const isign::X509Ptr other = ca_.Issue(otherKey.get(), cn.c_str(), isign_test::kSigningUsage);
    const std::string otherText = isign::Base64(isign::CertificateDer(other.get()));
    EXPECT_FALSE(TakeBool(wrap, c.withObjectKey ? wrap.ImportCertData(otherText.c_str(), "", "", "", key.c_str())
                                                : wrap.ImportCertData(otherText.c_str(), "", "", ""))
                     .ok);

    const Json::Value list = List(wrap, CiSignWrap::kRsa, "isign-test", CiSignWrap::kSignature);
    // Each pass adds one certificate, so the list holds 1 and then 2 entries.
    ASSERT_EQ(list.size(), static_cast<unsigned>(expectedListed));
    Json::Value listed;
    for (const Json::Value& item : list) {
      if (item["subject-cn"].asString() == cn) listed = item;
    }
    EXPECT_EQ(listed["subject-cn"].asString(), cn);
    EXPECT_EQ(listed["serial-number"].asString(), isign::SerialText(cert.get()));
    // The subject DN holds only the CN from the request.
    EXPECT_EQ(listed["subject-dn"].asString(), "CN=" + cn);
    // An empty container name still yields a non-empty one in the list.
    if (*c.container != '\0') {
      EXPECT_EQ(listed["csp-container-name"].asString(), c.container);
    }
    EXPECT_FALSE(listed["csp-container-name"].asString().empty());

    // Selected by issuer and serial alone, with an empty subject.
    ASSERT_TRUE(wrap.SelectCert("", listed["issuer-dn"].asCString(), listed["serial-number"].asCString()));
    const Answer signature = TakeText(wrap, wrap.Sign("SHA256", CiSignWrap::kPkcs7Attach, 0, "pay 4"));
    ASSERT_TRUE(signature.ok) << signature.error;
    EXPECT_TRUE(ca_.VerifySignedData(FromBase64(signature.text), "pay 4"));
  }
  // Key generation, imports and signatures across both cases ask for the PIN once.
  EXPECT_EQ(token_.PinRequests(), 1);
}

TEST_F(SigningTest, ImportRefusesCertificatesWithoutTheirKey) {
  CiSignWrap wrap(token_.Settings());
  isign::EvpPkeyPtr elsewhere = isign_test::NewRsaKey(1024);
  const isign::X509Ptr cert = ca_.Issue(elsewhere.get(), "Stranger", isign_test::kSigningUsage);
  const std::string text = isign::Base64(isign::CertificateDer(cert.get()));
  struct Case {
    const char* cert;
    const char* objectKey;
  };
  // A certificate whose key is not on the token, alone and with a hex object key, plus
  // non-certificate text, empty text, and a non-hex object key.
  const Case cases[] = {{text.c_str(), nullptr},
                        {text.c_str(), "00112233"},
                        {"not a certificate", nullptr},
                        {"", nullptr},
                        {text.c_str(), "zz"}};
  for (const Case& c : cases) {
    const Answer imported = TakeBool(wrap, wrap.ImportCertData(c.cert, "", "", "", c.objectKey));
    EXPECT_FALSE(imported.ok);
    EXPECT_FALSE(imported.error.empty());
  }
  // The refused imports stored nothing: the list is the empty JSON array.
  EXPECT_EQ(TakeText(wrap, wrap.GetCertList(0, "", 0)).text, "[]");
}

TEST_F(SigningTest, DoubleCertificateImportsTheEncryptionKeyInItsEnvelope) {
  CiSignWrap wrap(token_.Settings());
  // A kDouble request, answered below by a signing certificate plus a separately made encryption
  // key and its certificate.
  const Answer request = TakeText(wrap, wrap.CreateX509ReqData(CiSignWrap::kRsa, CiSignWrap::kDouble, 2048,
                                                               CiSignWrap::kSignature, "Double", "", "double"));
  ASSERT_TRUE(request.ok) << request.error;
  const Bytes der = FromBase64(request.text);
  const unsigned char* p = der.data();
  isign::X509ReqPtr csr(d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size())));
  ASSERT_TRUE(csr);
  const isign::X509Ptr signing = ca_.IssueForRequest(csr.get(), isign_test::kSigningUsage);
  isign::EvpPkeyPtr encryptionKey = isign_test::NewRsaKey(2048);
  const isign::X509Ptr encryption = ca_.Issue(encryptionKey.get(), "Double", isign_test::kEncryptionUsage);
  const std::string signingText = isign::Base64(isign::CertificateDer(signing.get()));
  const std::string encryptionText = isign::Base64(isign::CertificateDer(encryption.get()));

  // An envelope holding another key than the certificate's is refused and
  // leaves nothing behind.
  isign::EvpPkeyPtr otherKey = isign_test::NewRsaKey(2048);
  // Seal wraps a different key than the encryption certificate's for the signing certificate.
  const Envelope wrong = Seal(otherKey.get(), signing.get());
  const Answer refused = TakeBool(wrap, wrap.ImportCertData(signingText.c_str(), encryptionText.c_str(),
                                                            wrong.symmetric.c_str(), wrong.asymmetric.c_str()));
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("does not belong"), std::string::npos) << refused.error;
  EXPECT_EQ(List(wrap, CiSignWrap::kRsa, "", CiSignWrap::kExchange).size(), 0u);
  EXPECT_EQ(List(wrap, CiSignWrap::kRsa, "", CiSignWrap::kSignature).size(), 0u)
      << "the signing certificate waits for its envelope to open";
  // Empty envelope parts are refused as well, and the signing certificate is still not listed.
  EXPECT_FALSE(wrap.ImportCertData(signingText.c_str(), encryptionText.c_str(), "", ""));
  EXPECT_EQ(List(wrap, CiSignWrap::kRsa, "", CiSignWrap::kSignature).size(), 0u);

  // The envelope holds the encryption key that matches encryptionText.
  const Envelope envelope = Seal(encryptionKey.get(), signing.get());
  const Answer imported = TakeBool(wrap, wrap.ImportCertData(signingText.c_str(), encryptionText.c_str(),
                                                             envelope.symmetric.c_str(), envelope.asymmetric.c_str()));
  ASSERT_TRUE(imported.ok) << imported.error;
  const Json::Value exchange = List(wrap, CiSignWrap::kRsa, "", CiSignWrap::kExchange);
  ASSERT_EQ(exchange.size(), 1u);
  // The exchange entry shares the container "double" named in the request and carries the
  // encryption certificate's serial.
  EXPECT_EQ(exchange[0]["csp-container-name"].asString(), "double");
  EXPECT_EQ(exchange[0]["serial-number"].asString(), isign::SerialText(encryption.get()));
  EXPECT_EQ(List(wrap, CiSignWrap::kRsa, "", CiSignWrap::kSignature).size(), 1u);
}

// No fixture: there is no token, and the module path points nowhere.
TEST(SigningLibraryTest, UnloadableModuleIsAFailure) {
  isign::Settings settings;
  settings.modulePath = "/nonexistent/module.so";
  CiSignWrap wrap(settings);
  // The first call needing the module answers the failure text and says the module cannot be
  // loaded.
  const Answer list = TakeText(wrap, wrap.GetCertList(0, "", 0));
  EXPECT_EQ(list.text, "E:1000");
  EXPECT_NE(list.error.find("cannot be loaded"), std::string::npos);
}

TEST(SigningLibraryTest, FreeMemoryIgnoresForeignPointers) {
  // Default-constructed, with no settings given.
  CiSignWrap wrap;
  char foreign[] = "not the library's";
  wrap.FreeMemory(foreign);
  wrap.FreeMemory(nullptr);
  // The foreign buffer is left untouched and no error is queued.
  EXPECT_STREQ(foreign, "not the library's");
  EXPECT_EQ(wrap.GetLastError(), nullptr);
}

}  // namespace
