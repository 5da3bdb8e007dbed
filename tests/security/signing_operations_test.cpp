// The signing operations of the VuzIdez functions: the page's texts as the
// library's arguments (tables of the words pages write), the library's
// answers as page results, and whole operations on a SoftHSM2 token of the
// test whose results OpenSSL checks.
#include "security/signing_operations.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <openssl/x509.h>

#include "platform/isign/signing_ca.h"
#include "platform/isign/softhsm_token.h"
#include "protocol/page_functions.h"

namespace {

// Joins times copies of text; zero or a negative count gives an empty string. Since 张 is three
// bytes in UTF-8, 342 copies make 1026 bytes.
std::string Repeated(std::string_view text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Type is matched without case: RSA gives 0, Sm2 gives 1, and the unknown dsa falls back to 0. Key
// spec exchange gives 1, Signature gives 2, and both gives 0. An empty map yields 0, "" and 0.
TEST(SigningOperationsTest, CertificateListArguments) {
  const struct {
    JsParamMapA params;
    CertListArgs expected;
  } cases[] = {
      {{{"type", "RSA"}, {"csp-name", "令牌 A"}, {"csp-container-key-spec", "exchange"}}, {0, "令牌 A", 1}},
      {{{"type", "Sm2"}, {"csp-container-key-spec", "Signature"}}, {1, "", 2}},
      {{{"type", "dsa"}, {"csp-container-key-spec", "both"}}, {0, "", 0}},
      {{}, {0, "", 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertGetCertList(c.params), c.expected);
}

// Hash passes through with its case kept. Type PKCS7-ATTACH gives 2, c-pkcs1 gives 1, and pkcs7
// gives 0. Format DER gives 1 and base64 gives 0. Missing keys give an empty text and 0.
TEST(SigningOperationsTest, SignArguments) {
  const struct {
    JsParamMapA params;
    SignArgs expected;
  } cases[] = {
      {{{"hash", "SM3"}, {"type", "PKCS7-ATTACH"}, {"format", "DER"}, {"data", "付款"}}, {"SM3", 2, 1, "付款"}},
      {{{"hash", "sha256"}, {"type", "c-pkcs1"}, {"format", "base64"}, {"data", "x"}}, {"sha256", 1, 0, "x"}},
      {{{"type", "pkcs7"}}, {"", 0, 0, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertSign(c.params), c.expected);
}

// The builder fixes every field except type and key length. SM2 forces 256 even though 2048 is
// asked. RSA keeps 2048 but turns 4096 into 1024, and ecc gives type 0 with 1024. Keyspec
// signature gives 2 and other gives 1. bSignObjKey accepts TRUE; with no subtype the value is 0.
TEST(SigningOperationsTest, RequestArguments) {
  const auto params = [](const char* type, const char* length) {
    return JsParamMapA{
        {"type", type},        {"subtype", "DOUBLE"}, {"keylength", length},       {"keyspec", "signature"},
        {"subjectcn", "张三"}, {"csp-name", "T"},     {"csp-container-name", "C"}, {"bSignObjKey", "TRUE"}};
  };
  const struct {
    JsParamMapA params;
    RequestArgs expected;
  } cases[] = {
      {params("SM2", "2048"), {1, 1, 256, 2, "张三", "T", "C", true}},
      {params("RSA", "2048"), {0, 1, 2048, 2, "张三", "T", "C", true}},
      {params("rsa", "4096"), {0, 1, 1024, 2, "张三", "T", "C", true}},
      {params("ecc", "2048"), {0, 1, 1024, 2, "张三", "T", "C", true}},
      {{{"keyspec", "other"}, {"bSignObjKey", "false"}}, {0, 0, 1024, 1, "", "", "", false}},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertCreateX509ReqData(c.params), c.expected);
}

// Lengths are checked per operation. A 16-byte hash and a data of exactly 1 << 20 bytes pass,
// while 17 bytes and 1 << 20 plus one are named. An operation with no check, such as GET_SIGN_CERT
// here, returns nullopt even for a 99-byte hash.
TEST(SigningOperationsTest, OverlongPageTextsAreNamed) {
  const struct {
    int operation;
    JsParamMapA params;
    std::optional<std::string_view> expected;
  } cases[] = {
      {ISIGN_OP_SIGN, {{"hash", std::string(16, 'A')}, {"data", std::string(1 << 20, 'x')}}, std::nullopt},
      {ISIGN_OP_SIGN, {{"hash", std::string(17, 'A')}}, "hash"},
      {ISIGN_OP_SIGN, {{"data", std::string((1 << 20) + 1, 'x')}}, "data"},
      // Bytes of UTF-8 count, not characters.
      {ISIGN_OP_SELECT_CERT, {{"subject-dn", Repeated("张", 342)}}, "subject-dn"},
      {ISIGN_OP_SELECT_CERT, {{"serial-number", std::string(129, '0')}}, "serial-number"},
      {ISIGN_OP_CREATE_X509_REQ_DATA, {{"subjectcn", std::string(65, 'c')}}, "subjectcn"},
      {ISIGN_OP_GET_CERT_LIST, {{"csp-name", std::string(33, 'n')}}, "csp-name"},
      {ISIGN_OP_GET_SIGN_CERT, {{"hash", std::string(99, 'A')}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(OverlongSigningText(c.operation, c.params), c.expected) << c.operation;
}

// SetUp imports a fresh 2048-bit RSA key into the SoftHSM token under label signer-one and id
// 0x01. It then writes a certificate, issued by the test CA for that key, under the same label and
// id.
class SigningOperationsTokenTest : public testing::Test {
 protected:
  void SetUp() override {
    key_ = isign_test::NewRsaKey(2048);
    token_.ImportKey(key_.get(), "signer-one", {0x01});
    cert_ = ca_.Issue(key_.get(), "Signer One", isign_test::kSigningUsage);
    token_.WriteCertificate(cert_.get(), "signer-one", {0x01});
  }
  // Created on first use, after SetUp has filled the token. It is then kept, so the certificate a
  // test selects stays in force for its later Run calls.
  CiSignHolder& Holder() {
    if (!holder_) holder_ = std::make_unique<CiSignHolder>(token_.Settings());
    return *holder_;
  }
  JsCallResult Run(int operation, const JsParamMapA& params) {
    return RunSigningOperation(Holder(), operation, params);
  }
  // Parses the RSA certificate list as JSON and takes the first entry's serial-number; SetUp
  // writes a single certificate to the token.
  std::string Serial() {
    Json::Value list;
    std::istringstream(Run(ISIGN_OP_GET_CERT_LIST, {{"type", "rsa"}}).retval) >> list;
    const std::string serial = list[0]["serial-number"].asString();
    return serial;
  }

  isign_test::SoftHsmToken token_;
  isign_test::SigningCa ca_;
  isign::EvpPkeyPtr key_;
  isign::X509Ptr cert_;
  std::unique_ptr<CiSignHolder> holder_;
};

TEST_F(SigningOperationsTokenTest, SelectedCertificateSignsAndTheHolderKeepsTheCondition) {
  const std::string serial = Serial();
  EXPECT_EQ(Run(ISIGN_OP_SELECT_CERT, {{"serial-number", serial}}), JsCallResult::Success("true"));
  // The holder keeps the selected serial as a wide string, and subjectDn stays empty because
  // selection was by serial alone.
  EXPECT_EQ(Holder().serialNumber, std::wstring(serial.begin(), serial.end()));
  EXPECT_EQ(Holder().subjectDn, L"");
  const JsCallResult signature =
      Run(ISIGN_OP_SIGN, {{"hash", "sha256"}, {"type", "PKCS7-ATTACH"}, {"format", "raw"}, {"data", "付款 9"}});
  ASSERT_TRUE(signature.Succeeded()) << signature.errormsg;
  isign::Bytes der;
  // Even with format raw, the result is base64 text of DER, which the CA then verifies against the
  // signed data.
  ASSERT_TRUE(isign::FromBase64(signature.retval, der));
  EXPECT_TRUE(ca_.VerifySignedData(der, "付款 9"));
}

// Library failures come back as kLibraryCallFailed, with the library's own text as errormsg.
TEST_F(SigningOperationsTokenTest, LibraryFailuresCarryTheLibrarysText) {
  // Nothing selected yet.
  EXPECT_EQ(Run(ISIGN_OP_GET_SIGN_CERT, {}),
            JsCallResult::Failure(js_error::kLibraryCallFailed, "no certificate is selected"));
  ASSERT_TRUE(Run(ISIGN_OP_SELECT_CERT, {{"serial-number", Serial()}}).Succeeded());
  EXPECT_EQ(Run(ISIGN_OP_SIGN, {{"hash", "MD5"}, {"data", "x"}}),
            JsCallResult::Failure(js_error::kLibraryCallFailed, "unknown hash \"MD5\""));
  // A wrong PIN: the library's text, one prompt, and the token still
  // takes the right PIN afterwards.
  token_.AnswerPin("0000-wrong");
  const JsCallResult refused = Run(ISIGN_OP_SIGN, {{"hash", "SHA256"}, {"data", "x"}});
  EXPECT_EQ(refused.errorcode, "E:1000");
  EXPECT_NE(refused.errormsg.find("wrong PIN"), std::string::npos) << refused.errormsg;
  // The wrong PIN is asked for exactly once; answering the right PIN afterwards lets the same
  // signing succeed.
  EXPECT_EQ(token_.PinRequests(), 1);
  token_.AnswerPin(isign_test::kUserPin);
  EXPECT_TRUE(Run(ISIGN_OP_SIGN, {{"hash", "SHA256"}, {"data", "x"}}).Succeeded());
  // A code outside the table.
  const int pastTheTable = ISIGN_OP_GET_CERT_LIST + int(process_messages::kISignLayouts.size());
  EXPECT_EQ(Run(pastTheTable, {}), JsCallResult::Failure(js_error::kInvalidInput, "Invalid Paramters"));
}

TEST_F(SigningOperationsTokenTest, NoTextOrAnEmptyTextIsAFailureNeverThreeEmptyTexts) {
  // An empty string, a null pointer and a false bool all map to the same failure rather than a
  // success with empty texts.
  char empty[] = "";
  EXPECT_EQ(ProcessISignStrResultWithDll(Holder().wrap, "sign", empty),
            JsCallResult::Failure(js_error::kLibraryCallFailed, "Null pointer exception"));
  EXPECT_EQ(ProcessISignStrResultWithDll(Holder().wrap, "sign", nullptr),
            JsCallResult::Failure(js_error::kLibraryCallFailed, "Null pointer exception"));
  EXPECT_EQ(ProcessISignBoolResultWithDll(Holder().wrap, "selectCert", false),
            JsCallResult::Failure(js_error::kLibraryCallFailed, "Null pointer exception"));
}

TEST_F(SigningOperationsTokenTest, RequestWithTheSignObjectKeyAnswersBothAsJson) {
  const JsCallResult request = Run(ISIGN_OP_CREATE_X509_REQ_DATA, {{"type", "rsa"},
                                                                   {"keylength", "2048"},
                                                                   {"keyspec", "signature"},
                                                                   {"subjectcn", "Request Two"},
                                                                   {"csp-name", "isign-test"},
                                                                   {"bSignObjKey", "true"}});
  ASSERT_TRUE(request.Succeeded()) << request.errormsg;
  Json::Value answer;
  std::istringstream(request.retval) >> answer;
  EXPECT_FALSE(answer["signObjKey"].asString().empty()) << request.retval;
  isign::Bytes der;
  ASSERT_TRUE(isign::FromBase64(answer["data"].asString(), der)) << request.retval;
  const unsigned char* p = der.data();
  // d2i_X509_REQ advances p past the parsed bytes. The request's signature is then checked with
  // its own public key.
  X509_REQ* csr = d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(csr, nullptr);
  EVP_PKEY* key = X509_REQ_get0_pubkey(csr);
  EXPECT_EQ(X509_REQ_verify(csr, key), 1);
  EXPECT_EQ(EVP_PKEY_get_bits(key), 2048);
  // Only the request is freed; the key from get0 is borrowed from it.
  X509_REQ_free(csr);
}

}  // namespace
