// The enrollment library against a real SoftHSM2 token made by each test:
// requests checked by OpenSSL, certificates issued by a throw-away CA of the
// test, imported, listed and used by the signing library; PINs given through
// the PIN prompt stand-in.
#include "certenroll/cert_enrollment.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <openssl/objects.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "isign/certificate.h"
#include "isign/ci_sign_wrap.h"
#include "isign/pkcs11_module.h"
#include "isign/token_objects.h"
#include "platform/isign/signing_ca.h"
#include "platform/isign/softhsm_token.h"

namespace {

using isign::Bytes;
using isign_test::SigningCa;
using isign_test::SoftHsmToken;

struct Answer {
  bool ok = false;
  std::string text;
  std::string error;
};

// Asks the library for its last error and gives the buffer back through FreeMemory, so the caller
// holds only its own copy; the text is empty when the library has no error to tell. A later test
// shows an error is told once, so a second call right after gives empty text.
std::string TakeError(CCertEnrollment& enrollment) {
  std::string error;
  if (char* text = enrollment.GetLastError()) {
    error = text;
    enrollment.FreeMemory(text);
  }
  return error;
}

// Reads a text result the way the page object does: null is a failure whose
// reason is asked at once; a text is copied and given back.
Answer TakeText(CCertEnrollment& enrollment, char* result) {
  Answer answer;
  answer.ok = result != nullptr;
  // A text result belongs to the library: it is copied into the answer first and only then freed,
  // since the copy needs the buffer.
  if (result != nullptr) {
    answer.text = result;
    enrollment.FreeMemory(result);
  } else {
    // The reason is asked at once, before any other call to the library can replace it.
    answer.error = TakeError(enrollment);
  }
  return answer;
}

// The boolean counterpart of TakeText: the error is asked only when the call returned false, so a
// success leaves the error empty.
Answer TakeBool(CCertEnrollment& enrollment, bool result) {
  Answer answer;
  answer.ok = result;
  if (!result) answer.error = TakeError(enrollment);
  return answer;
}

// A parse failure fails the expectation with the offending text shown, and the test goes on with
// the value as the reader left it, so a later comparison fails too instead of crashing.
Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

// Base64 to DER, then DER to a request object; d2i_X509_REQ moves the pointer it is given, which
// is why a separate pointer p is passed and not der.data() itself. A null request fails an
// expectation but is still returned, so callers can ASSERT on it.
isign::X509ReqPtr ParseRequest(const std::string& base64) {
  Bytes der;
  EXPECT_TRUE(isign::FromBase64(base64, der));
  const unsigned char* p = der.data();
  isign::X509ReqPtr request(d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size())));
  EXPECT_TRUE(request);
  return request;
}

// The Base64 of the certificate's DER, the form in which ImportSignCert takes both the signing and
// the encryption certificate.
std::string CertText(X509* cert) { return isign::Base64(isign::CertificateDer(cert)); }

// The envelope format the library accepts, written here from its
// documentation rather than by the library.
struct EnvelopeFields {
  // Only version 1 is accepted; the tampering test sets 2 and expects "unknown version".
  long version = 1;
  // rsaEncryption is the only choice the library takes here; rsaesOaep is refused with "key
  // encryption algorithm".
  int keyEncryption = NID_rsaEncryption;
  // Filled by SealedFields from the sealed envelope's symmetric part; flipping one of its bits
  // must make the import fail.
  Bytes encryptedKey;
  // AES-256 key wrap with padding; AES-128 wrap is refused with "key wrap algorithm".
  int keyWrap = NID_id_aes256_wrap_pad;
  Bytes wrappedKey;
  // Leaves out the wrapped key, so the sequence has four fields instead of five, which the library
  // refuses with "4 fields".
  bool dropLast = false;
};

// Encodes an AlgorithmIdentifier on its own, then wraps those DER bytes as a SEQUENCE value so it
// can sit in the envelope's SEQUENCE OF ANY. Parameters are NULL for rsaEncryption and absent for
// every other algorithm. ASN1_STRING_set copies the bytes, so der can be freed before the field is
// used.
ASN1_TYPE* AlgorithmField(int nid) {
  X509_ALGOR* algorithm = X509_ALGOR_new();
  X509_ALGOR_set0(algorithm, OBJ_nid2obj(nid), nid == NID_rsaEncryption ? V_ASN1_NULL : V_ASN1_UNDEF, nullptr);
  unsigned char* der = nullptr;
  const int size = i2d_X509_ALGOR(algorithm, &der);
  X509_ALGOR_free(algorithm);
  ASN1_STRING* sequence = ASN1_STRING_new();
  ASN1_STRING_set(sequence, der, size);
  OPENSSL_free(der);
  ASN1_TYPE* field = ASN1_TYPE_new();
  ASN1_TYPE_set(field, V_ASN1_SEQUENCE, sequence);
  return field;
}

// ASN1_TYPE_set hands the octet string to the field, so it is freed when the field is freed and
// not here.
ASN1_TYPE* OctetField(const Bytes& bytes) {
  ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(octets, bytes.data(), static_cast<int>(bytes.size()));
  ASN1_TYPE* field = ASN1_TYPE_new();
  ASN1_TYPE_set(field, V_ASN1_OCTET_STRING, octets);
  return field;
}

// Fields go in a fixed order: version, key encryption algorithm, encrypted key, key wrap
// algorithm, wrapped key. pop_free releases every field with its contents once the sequence is
// encoded, and the DER is copied into Bytes before OPENSSL_free.
Bytes EnvelopeDer(const EnvelopeFields& fields) {
  ASN1_SEQUENCE_ANY* sequence = sk_ASN1_TYPE_new_null();
  ASN1_INTEGER* version = ASN1_INTEGER_new();
  ASN1_INTEGER_set(version, fields.version);
  ASN1_TYPE* versionField = ASN1_TYPE_new();
  ASN1_TYPE_set(versionField, V_ASN1_INTEGER, version);
  sk_ASN1_TYPE_push(sequence, versionField);
  sk_ASN1_TYPE_push(sequence, AlgorithmField(fields.keyEncryption));
  sk_ASN1_TYPE_push(sequence, OctetField(fields.encryptedKey));
  sk_ASN1_TYPE_push(sequence, AlgorithmField(fields.keyWrap));
  if (!fields.dropLast) sk_ASN1_TYPE_push(sequence, OctetField(fields.wrappedKey));
  unsigned char* der = nullptr;
  const int size = i2d_ASN1_SEQUENCE_ANY(sequence, &der);
  sk_ASN1_TYPE_pop_free(sequence, ASN1_TYPE_free);
  Bytes out(der, der + size);
  OPENSSL_free(der);
  return out;
}

// Seals with the test helper and decodes both Base64 parts into the binary fields; version and
// algorithms keep their defaults, so a test can change one field at a time and keep the rest
// valid.
EnvelopeFields SealedFields(EVP_PKEY* encryptionKey, X509* signingCert) {
  const isign_test::Envelope sealed = isign_test::Seal(encryptionKey, signingCert);
  EnvelopeFields fields;
  EXPECT_TRUE(isign::FromBase64(sealed.symmetric, fields.encryptedKey));
  EXPECT_TRUE(isign::FromBase64(sealed.asymmetric, fields.wrappedKey));
  return fields;
}

// Every test gets a fresh SoftHSM2 token and a fresh CA as members, so objects made on the token
// never outlive one test.
class EnrollmentTest : public ::testing::Test {
 protected:
  // The objects of one class on the test token, seen through the process's
  // shared module (private ones only once the library has logged in).
  int CountObjects(CK_OBJECT_CLASS objectClass) {
    // The module is the process's shared one, used under its lock while a session reads the token;
    // -1 when no token has the test's label, so a missing token is not mistaken for one with no
    // objects.
    auto module = isign::Pkcs11Module::Acquire(isign_test::kSoftHsmModule);
    auto lock = module->Lock();
    const auto tokens = module->Tokens(token_.label());
    if (tokens.empty()) return -1;
    return static_cast<int>(isign::TokenObjects(module->f(), module->Session(tokens.front()))
                                .Find({isign::Attr(CKA_CLASS, objectClass)})
                                .size());
  }

  // Makes a request with the CSP name defaulting to "isign-test", the label of the test token;
  // tests pass another name to pick another token or an empty one to leave the choice to the
  // library.
  Answer Request(CCertEnrollment& enrollment, const char* type, const char* digest, int subType, int bits,
                 const std::string& dn, const char* csp = "isign-test") {
    return TakeText(enrollment,
                    enrollment.CreatePKCS10CertRequisition(type, digest, subType, bits, csp, dn.c_str(), 0));
  }

  // The GetAllCertInfo list as parsed JSON; a refused listing fails an expectation with the
  // library's reason.
  Json::Value AllCertificates(CCertEnrollment& enrollment) {
    const Answer list = TakeText(enrollment, enrollment.GetAllCertInfo());
    EXPECT_TRUE(list.ok) << list.error;
    return ParseJson(list.text);
  }

  // A double enrollment up to the import: the signing certificate for a
  // request made on the token, and an encryption key and certificate of the CA.
  struct Double {
    isign::X509Ptr signing;
    isign::EvpPkeyPtr encryptionKey;
    isign::X509Ptr encryption;
  };
  // Stops short of the import: the request is made on the token with the double sub type at 2048
  // bits, the CA issues its signing certificate, and the encryption key is made by the test off
  // the token and certified with the same common name.
  Double PrepareDouble(CCertEnrollment& enrollment) {
    Double made;
    const Answer request = Request(enrollment, "rsa", "sha256", CCertEnrollment::kDouble, 2048, "CN=Double,O=Bank");
    EXPECT_TRUE(request.ok) << request.error;
    const isign::X509ReqPtr csr = ParseRequest(request.text);
    made.signing = ca_.IssueForRequest(csr.get(), isign_test::kSigningUsage);
    made.encryptionKey = isign_test::NewRsaKey(2048);
    made.encryption = ca_.Issue(made.encryptionKey.get(), "Double", isign_test::kEncryptionUsage);
    return made;
  }

  SoftHsmToken token_;
  SigningCa ca_;
};

TEST_F(EnrollmentTest, ListsTheTokensAndWhatTheyCanMake) {
  {
    CCertEnrollment enrollment(token_.Settings());
    // GetCSPInfo answers a JSON array with one entry per token seen through the module.
    const Answer one = TakeText(enrollment, enrollment.GetCSPInfo());
    ASSERT_TRUE(one.ok) << one.error;
    const Json::Value tokens = ParseJson(one.text);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0]["csp-name"].asString(), "isign-test");
    EXPECT_FALSE(tokens[0]["token-serial"].asString().empty());
    EXPECT_FALSE(tokens[0]["manufacturer"].asString().empty());
    EXPECT_EQ(tokens[0]["key-types"], ParseJson(R"(["RSA"])"));  // SM2 needs a configured mechanism
    EXPECT_EQ(tokens[0]["rsa-key-lengths"], ParseJson("[1024,2048,4096]"));
    // A new token holds no certificates, so the listing is an empty JSON array and not a failure.
    EXPECT_EQ(TakeText(enrollment, enrollment.GetAllCertInfo()).text, "[]");
  }
  // SoftHSM2 reads its tokens when the module is initialised, which the
  // last instance's end undid.
  token_.AddToken("second-key", isign_test::kUserPin);
  // A new instance is needed for the module to be initialised again and see the second token.
  CCertEnrollment enrollment(token_.Settings());
  const Json::Value two = ParseJson(TakeText(enrollment, enrollment.GetCSPInfo()).text);
  std::vector<std::string> names;
  for (const Json::Value& item : two) names.push_back(item["csp-name"].asString());
  std::sort(names.begin(), names.end());  // slot numbers follow no label order
  EXPECT_EQ(names, (std::vector<std::string>{"isign-test", "second-key"}));
  // Listing needs no login.
  EXPECT_EQ(token_.PinRequests(), 0);
}

TEST_F(EnrollmentTest, Sm2IsOfferedOnlyWithATokenMechanismNamedInTheSettings) {
  struct Case {
    std::optional<unsigned long> mechanism;
    const char* types;
  };
  const Case cases[] = {
      {std::nullopt, R"(["RSA"])"},
      // SoftHSM2 has no SM2 mechanism; ECDSA stands in for one it holds.
      {CKM_ECDSA, R"(["RSA","SM2"])"},
      {CKM_VENDOR_DEFINED + 0x201, R"(["RSA"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types);
    // Each case starts from the token's settings and changes only the SM2 signing mechanism, so
    // the key types depend on that alone.
    isign::Settings settings = token_.Settings();
    settings.sm2SignMechanism = c.mechanism;
    CCertEnrollment enrollment(settings);
    const Json::Value tokens = ParseJson(TakeText(enrollment, enrollment.GetCSPInfo()).text);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0]["key-types"], ParseJson(c.types));
  }
}

TEST_F(EnrollmentTest, RequestCarriesTheSubjectKeyLengthAndDigest) {
  CCertEnrollment enrollment(token_.Settings());
  struct Case {
    const char* type;
    const char* digest;
    int bits;
    int signatureNid;
  };
  const Case cases[] = {
      {"rsa", "sha1", 1024, NID_sha1WithRSAEncryption},
      {"RSA", "SHA256", 2048, NID_sha256WithRSAEncryption},
      {"rsa", "sha256", 4096, NID_sha256WithRSAEncryption},
  };
  // Every request leaves one public key on the token, so the count checked after each case goes 1,
  // 2, 3.
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const std::string dn = "CN=张三 " + std::to_string(c.bits) + ",OU=Payments,O=Example Bank,L=上海,C=CN";
    const Answer request = Request(enrollment, c.type, c.digest, CCertEnrollment::kSingle, c.bits, dn);
    ASSERT_TRUE(request.ok) << request.error;
    EXPECT_EQ(request.text.find_first_of("\r\n"), std::string::npos);  // one line of Base64
    const isign::X509ReqPtr csr = ParseRequest(request.text);
    ASSERT_TRUE(csr);
    // Verifying with the request's own public key shows the request was signed by the key just
    // made for it.
    EXPECT_EQ(X509_REQ_verify(csr.get(), X509_REQ_get0_pubkey(csr.get())), 1);
    EXPECT_EQ(isign::DistinguishedName(X509_REQ_get_subject_name(csr.get())), dn);
    EXPECT_EQ(EVP_PKEY_get_bits(X509_REQ_get0_pubkey(csr.get())), c.bits);
    EXPECT_TRUE(EVP_PKEY_is_a(X509_REQ_get0_pubkey(csr.get()), "RSA"));
    EXPECT_EQ(X509_REQ_get_signature_nid(csr.get()), c.signatureNid);
    ++made;
    EXPECT_EQ(CountObjects(CKO_PUBLIC_KEY), made);
  }
  // Three requests on one instance asked for the PIN once: the login is kept between its calls.
  EXPECT_EQ(token_.PinRequests(), 1);
}

TEST_F(EnrollmentTest, RequestsOutsideTheTableAreRefusedBeforeTheToken) {
  CCertEnrollment enrollment(token_.Settings());
  const std::string dn = "CN=Refused,O=Bank";
  // 33 characters, one past the limit of 32 that the refusal names.
  const std::string longCsp(33, 'k');
  // "CN=x,O=" is 7 characters, so with 1020 more the DN has 1027, past the limit of 1024.
  const std::string longDn = "CN=x,O=" + std::string(1020, 'o');
  struct Case {
    const char* type;
    const char* digest;
    int subType;
    int bits;
    const char* csp;
    std::string dn;
    const char* reason;
  };
  const Case cases[] = {
      {"rsa", "sha256", 1, 3072, "isign-test", dn, "3072 bits"},
      {"rsa", "sha256", 1, 512, "isign-test", dn, "512 bits"},
      {"rsa", "sm3", 1, 2048, "isign-test", dn, "does not go with rsa"},
      {"rsa", "md5", 1, 2048, "isign-test", dn, "does not go with rsa"},
      {"rsa", "", 1, 2048, "isign-test", dn, "does not go with rsa"},
      {"sm2", "sha256", 1, 256, "isign-test", dn, "does not go with sm2"},
      {"sm2", "sm3", 1, 2048, "isign-test", dn, "2048 bits"},
      {"sm2", "sm3", 2, 256, "isign-test", dn, "RSA signing key"},
      {"sm2", "sm3", 1, 256, "isign-test", dn, "SM2 mechanism"},
      {"dsa", "sha256", 1, 1024, "isign-test", dn, "unknown certificate type"},
      {nullptr, "sha256", 1, 1024, "isign-test", dn, "unknown certificate type"},
      {"rsa", "sha256", 0, 2048, "isign-test", dn, "sub type 0"},
      {"rsa", "sha256", 3, 2048, "isign-test", dn, "sub type 3"},
      {"rsa", "sha256", 1, 2048, longCsp.c_str(), dn, "CSP name is longer than 32"},
      {"rsa", "sha256", 1, 2048, "isign-test", longDn, "subject DN is longer than 1024"},
      {"rsa", "sha256", 1, 2048, "isign-test", "CN", "subject DN has no '='"},
      {"rsa", "sha256", 1, 2048, "isign-test", "", "subject DN is empty"},
      {"rsa", "sha256", 1, 2048, "no-such-key", dn, "\"no-such-key\" is not plugged in"},
  };
  for (const Case& c : cases) {
    // A null type is printed as "null", since streaming a null char pointer is not allowed.
    SCOPED_TRACE(testing::Message() << (c.type ? c.type : "null") << " " << c.digest << " " << c.subType << " "
                                    << c.bits << " " << c.csp << " " << c.dn.substr(0, 20));
    const Answer refused = TakeText(enrollment, enrollment.CreatePKCS10CertRequisition(c.type, c.digest, c.subType,
                                                                                       c.bits, c.csp, c.dn.c_str(), 0));
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find(c.reason), std::string::npos) << refused.error;
  }
  // All refusals came before the token: no PIN was asked and no key was made.
  EXPECT_EQ(token_.PinRequests(), 0);
  EXPECT_EQ(CountObjects(CKO_PUBLIC_KEY), 0);
}

TEST_F(EnrollmentTest, AKeyIsMadeOnlyOnANamedOrSingleToken) {
  token_.AddToken("second-key", isign_test::kUserPin);
  CCertEnrollment enrollment(token_.Settings());
  // An empty CSP name with two tokens plugged in cannot pick one, and the refusal comes before any
  // PIN is asked.
  const Answer ambiguous = Request(enrollment, "rsa", "sha256", 1, 1024, "CN=Which", "");
  EXPECT_FALSE(ambiguous.ok);
  EXPECT_NE(ambiguous.error.find("more than one USB key"), std::string::npos) << ambiguous.error;
  EXPECT_EQ(token_.PinRequests(), 0);
  const Answer named = Request(enrollment, "rsa", "sha256", 1, 1024, "CN=Which", "isign-test");
  EXPECT_TRUE(named.ok) << named.error;
  EXPECT_EQ(CountObjects(CKO_PUBLIC_KEY), 1);
}

// A CSP name ignores ASCII case, as the enrollment object lower-cases it;
// two keys whose labels differ only in case are one name, and refused.
TEST_F(EnrollmentTest, CspNamesIgnoreAsciiCase) {
  token_.AddToken("Treasury-Key", isign_test::kUserPin);
  {
    CCertEnrollment enrollment(token_.Settings());
    const Answer lower = Request(enrollment, "rsa", "sha256", 1, 1024, "CN=Lower", "treasury-key");
    EXPECT_TRUE(lower.ok) << lower.error;
    // "treasury" is only a prefix of the label and matches no token: names are compared whole.
    const Answer absent = Request(enrollment, "rsa", "sha256", 1, 1024, "CN=Absent", "treasury");
    EXPECT_NE(absent.error.find("is not plugged in"), std::string::npos) << absent.error;
  }
  // The module sees the new token once it starts again.
  token_.AddToken("TREASURY-KEY", isign_test::kUserPin);
  CCertEnrollment enrollment(token_.Settings());
  const Answer twice = Request(enrollment, "rsa", "sha256", 1, 1024, "CN=Twice", "treasury-key");
  EXPECT_FALSE(twice.ok);
  EXPECT_NE(twice.error.find("more than one USB key is labelled \"treasury-key\""), std::string::npos) << twice.error;
}

TEST_F(EnrollmentTest, IssuedCertificateIsImportedListedAndSignsThroughTheSigningLibrary) {
  CCertEnrollment enrollment(token_.Settings());
  const std::string dn = "CN=李四,OU=Treasury,O=Example Bank,C=CN";
  const Answer request = Request(enrollment, "rsa", "sha256", CCertEnrollment::kSingle, 2048, dn);
  ASSERT_TRUE(request.ok) << request.error;
  const isign::X509ReqPtr csr = ParseRequest(request.text);
  const isign::X509Ptr cert = ca_.IssueForRequest(csr.get(), isign_test::kSigningUsage);
  const std::string certText = CertText(cert.get());

  // A single certificate takes no envelope and no encryption certificate, so both are empty; the
  // next call shows null is taken as well.
  const Answer imported =
      TakeBool(enrollment, enrollment.ImportSignCert(CCertEnrollment::kSingle, certText.c_str(), "", "", 0));
  ASSERT_TRUE(imported.ok) << imported.error;
  // Importing the same certificate again changes nothing.
  EXPECT_TRUE(enrollment.ImportSignCert(CCertEnrollment::kSingle, certText.c_str(), nullptr, nullptr, 0));
  // One entry after two imports: importing again did not add a second certificate.
  const Json::Value list = AllCertificates(enrollment);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["subject-dn"].asString(), dn);
  EXPECT_EQ(list[0]["issuer-dn"].asString(), "CN=Isign Test CA,O=Isign Test");
  EXPECT_EQ(list[0]["csp-name"].asString(), "isign-test");
  EXPECT_EQ(list[0]["key-length"].asInt(), 2048);
  EXPECT_EQ(list[0]["type"].asString(), "RSA");
  EXPECT_EQ(list[0]["csp-container-key-spec"].asString(), "signature");
  EXPECT_FALSE(list[0]["csp-container-name"].asString().empty());

  // The signing library finds and uses the new certificate, on the same
  // login: one PIN for the whole enrollment and the first signature.
  CiSignWrap wrap(token_.Settings());
  // The signing library picks the certificate by subject, issuer and the serial number the listing
  // reported.
  ASSERT_TRUE(wrap.SelectCert(dn.c_str(), list[0]["issuer-dn"].asCString(), list[0]["serial-number"].asCString()));
  char* signature = wrap.Sign("SHA256", CiSignWrap::kPkcs7Attach, CiSignWrap::kDer, "pay 100.00");
  ASSERT_NE(signature, nullptr);
  const std::string signatureText = signature;
  wrap.FreeMemory(signature);
  // Sign reports failure with the kFailure text rather than null, so both are checked.
  ASSERT_NE(signatureText, CiSignWrap::kFailure);
  Bytes der;
  ASSERT_TRUE(isign::FromBase64(signatureText, der));
  EXPECT_TRUE(ca_.VerifySignedData(der, "pay 100.00"));
  EXPECT_EQ(token_.PinRequests(), 1);
}

TEST_F(EnrollmentTest, DoubleCertificateOpensItsEnvelopeOnTheToken) {
  CCertEnrollment enrollment(token_.Settings());
  const Double made = PrepareDouble(enrollment);
  // The envelope as the issuer would send it: the five fields in DER, then Base64.
  const std::string envelope = isign::Base64(EnvelopeDer(SealedFields(made.encryptionKey.get(), made.signing.get())));
  const std::string signingText = CertText(made.signing.get());
  const std::string encryptionText = CertText(made.encryption.get());
  const Answer imported = TakeBool(enrollment, enrollment.ImportSignCert(CCertEnrollment::kDouble, signingText.c_str(),
                                                                         envelope.c_str(), encryptionText.c_str(), 0));
  ASSERT_TRUE(imported.ok) << imported.error;

  const Json::Value list = AllCertificates(enrollment);
  ASSERT_EQ(list.size(), 2u);
  std::vector<std::string> specs;
  for (const Json::Value& item : list) {
    specs.push_back(item["csp-container-key-spec"].asString());
    // Both certificates share one container, told apart by key spec.
    EXPECT_EQ(item["csp-container-name"].asString(), list[0]["csp-container-name"].asString());
  }
  std::sort(specs.begin(), specs.end());
  EXPECT_EQ(specs, (std::vector<std::string>{"exchange", "signature"}));
  // The signing key and the opened encryption key; the envelope's AES key
  // lived only in the token's session.
  EXPECT_EQ(CountObjects(CKO_PRIVATE_KEY), 2);
  EXPECT_EQ(CountObjects(CKO_SECRET_KEY), 0);
}

TEST_F(EnrollmentTest, TamperedEnvelopeFailsAndLeavesTheTokenUnchanged) {
  CCertEnrollment enrollment(token_.Settings());
  const Double made = PrepareDouble(enrollment);
  const std::string signingText = CertText(made.signing.get());
  const std::string encryptionText = CertText(made.encryption.get());
  const EnvelopeFields good = SealedFields(made.encryptionKey.get(), made.signing.get());
  isign::EvpPkeyPtr otherKey = isign_test::NewRsaKey(2048);

  struct Case {
    const char* what;
    std::string envelope;
    std::string encryptionCert;
    const char* reason;
  };
  std::vector<Case> cases;
  const auto add = [&](const char* what, EnvelopeFields fields, const char* reason) {
    cases.push_back({what, isign::Base64(EnvelopeDer(fields)), encryptionText, reason});
  };
  EnvelopeFields fields = good;
  // Flipping the last bit of the wrapped key must fail when it is taken out of its envelope, not
  // later.
  fields.wrappedKey.back() ^= 0x01;
  add("wrapped key changed", fields, "taken out of its envelope");
  fields = good;
  fields.encryptedKey[10] ^= 0x40;
  add("encrypted key changed", fields, "envelope");
  // A valid envelope sealed for a key other than the certified encryption key, refused because it
  // does not belong.
  add("another key sealed", SealedFields(otherKey.get(), made.signing.get()), "does not belong");
  fields = good;
  fields.version = 2;
  add("version", fields, "unknown version");
  fields = good;
  fields.keyWrap = NID_id_aes128_wrap_pad;
  add("key wrap algorithm", fields, "key wrap algorithm");
  fields = good;
  fields.keyEncryption = NID_rsaesOaep;
  add("key encryption algorithm", fields, "key encryption algorithm");
  fields = good;
  fields.dropLast = true;
  add("missing field", fields, "4 fields");
  // A valid envelope with one extra byte after its DER, which must not be read as a sequence.
  Bytes trailing = EnvelopeDer(good);
  trailing.push_back(0x00);
  cases.push_back({"trailing byte", isign::Base64(trailing), encryptionText, "not a DER sequence"});
  cases.push_back({"not Base64", "%%%%", encryptionText, "not Base64"});
  cases.push_back({"no envelope", "", encryptionText, "missing"});
  cases.push_back({"no encryption certificate", isign::Base64(EnvelopeDer(good)), "", "encryption certificate"});

  // The state before any tampered import, compared after every case to show a refusal leaves the
  // token as it was.
  const std::string before = TakeText(enrollment, enrollment.GetAllCertInfo()).text;
  const int privateKeys = CountObjects(CKO_PRIVATE_KEY);
  const int certificates = CountObjects(CKO_CERTIFICATE);
  // Only the signing key from the request is on the token before the import.
  ASSERT_EQ(privateKeys, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer refused =
        TakeBool(enrollment, enrollment.ImportSignCert(CCertEnrollment::kDouble, signingText.c_str(),
                                                       c.envelope.c_str(), c.encryptionCert.c_str(), 0));
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find(c.reason), std::string::npos) << refused.error;
    EXPECT_EQ(CountObjects(CKO_PRIVATE_KEY), privateKeys);
    EXPECT_EQ(CountObjects(CKO_CERTIFICATE), certificates);
    EXPECT_EQ(CountObjects(CKO_SECRET_KEY), 0);
    EXPECT_EQ(TakeText(enrollment, enrollment.GetAllCertInfo()).text, before);
  }
  // The untouched envelope still opens.
  const std::string envelope = isign::Base64(EnvelopeDer(good));
  // TakeError is evaluated only when the expectation fails, so a success leaves nothing to read.
  EXPECT_TRUE(enrollment.ImportSignCert(CCertEnrollment::kDouble, signingText.c_str(), envelope.c_str(),
                                        encryptionText.c_str(), 0))
      << TakeError(enrollment);
  EXPECT_EQ(AllCertificates(enrollment).size(), 2u);
}

TEST_F(EnrollmentTest, ImportArgumentsAreChecked) {
  CCertEnrollment enrollment(token_.Settings());
  // A key that never was on the token, so its certificate has no key pair there.
  isign::EvpPkeyPtr elsewhere = isign_test::NewRsaKey(1024);
  const std::string stranger = CertText(ca_.Issue(elsewhere.get(), "Stranger", isign_test::kSigningUsage).get());
  isign::EvpPkeyPtr sm2 = isign_test::NewSm2Key();
  const std::string sm2Cert = CertText(ca_.Issue(sm2.get(), "SM2", isign_test::kSigningUsage).get());
  struct Case {
    int subType;
    std::string cert;
    const char* envelope;
    const char* encryptionCert;
    const char* reason;
  };
  const Case cases[] = {
      {0, stranger, "", "", "sub type 0"},
      {3, stranger, "", "", "sub type 3"},
      {1, "not a certificate", "", "", "signing certificate cannot be read"},
      {1, "", "", "", "signing certificate cannot be read"},
      {1, stranger, "AAAA", "", "without an encryption key"},
      {1, stranger, "", "", "no USB key holds the key pair"},
      {2, sm2Cert, "AAAA", "AAAA", "RSA signing key"},
      {2, stranger, "AAAA", "garbage", "encryption certificate cannot be read"},
      {1, std::string(64 * 1024 + 1, 'A'), "", "", "longer than 65536"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.subType << " " << c.reason);
    const Answer refused =
        TakeBool(enrollment, enrollment.ImportSignCert(c.subType, c.cert.c_str(), c.envelope, c.encryptionCert, 0));
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find(c.reason), std::string::npos) << refused.error;
  }
  // Not one of the refused imports left a certificate behind.
  EXPECT_EQ(TakeText(enrollment, enrollment.GetAllCertInfo()).text, "[]");
}

TEST_F(EnrollmentTest, WrongPinFailsWithTheLibrarysTextAndMakesNoKey) {
  CCertEnrollment enrollment(token_.Settings());
  token_.AnswerPin("0000-wrong");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const Answer refused = Request(enrollment, "rsa", "sha256", CCertEnrollment::kSingle, 1024, "CN=Pin");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("wrong PIN"), std::string::npos) << refused.error;
    // The refusal's text never carries the PIN that was typed.
    EXPECT_EQ(refused.error.find("0000-wrong"), std::string::npos);
    // One prompt per call: a refused PIN is never tried again on its own.
    EXPECT_EQ(token_.PinRequests(), attempt);
  }
  EXPECT_EQ(CountObjects(CKO_PUBLIC_KEY), 0);
  // An empty answer counts as a cancelled prompt.
  token_.AnswerPin("");
  const Answer cancelled = Request(enrollment, "rsa", "sha256", CCertEnrollment::kSingle, 1024, "CN=Pin");
  EXPECT_NE(cancelled.error.find("cancelled"), std::string::npos) << cancelled.error;
  token_.AnswerPin(isign_test::kUserPin);
  // The right PIN works on the same instance after two refusals and a cancel.
  EXPECT_TRUE(Request(enrollment, "rsa", "sha256", CCertEnrollment::kSingle, 1024, "CN=Pin").ok);
  EXPECT_EQ(CountObjects(CKO_PUBLIC_KEY), 1);
}

TEST(EnrollmentLibraryTest, FailuresAreNullWithTheirReasonToldOnce) {
  isign::Settings settings;
  // A module path that cannot be loaded makes every call fail, so only error reporting and
  // FreeMemory are left to check.
  settings.modulePath = "/nonexistent/module.so";
  CCertEnrollment enrollment(settings);
  EXPECT_EQ(enrollment.GetCSPInfo(), nullptr);
  char* error = enrollment.GetLastError();
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error).find("cannot be loaded"), std::string::npos) << error;
  enrollment.FreeMemory(error);
  // Once read, the error is gone: a second GetLastError gives null.
  EXPECT_EQ(enrollment.GetLastError(), nullptr);
  EXPECT_EQ(enrollment.GetAllCertInfo(), nullptr);
  EXPECT_FALSE(enrollment.ImportSignCert(1, "x", "", "", 0));
  char foreign[] = "not the library's";
  // FreeMemory is given a buffer the library never made, and null; the test expects neither call
  // to touch memory or fail.
  enrollment.FreeMemory(foreign);
  enrollment.FreeMemory(nullptr);
  EXPECT_STREQ(foreign, "not the library's");
}

}  // namespace
