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

TEST(SigningOperationsTest, CertificateListArguments) {
  const struct {
    JsParamMapW params;
    CertListArgs expected;
  } cases[] = {
      {{{"type", L"RSA"}, {"csp-name", L"令牌 A"}, {"csp-container-key-spec", L"exchange"}}, {0, "令牌 A", 1}},
      {{{"type", L"Sm2"}, {"csp-container-key-spec", L"Signature"}}, {1, "", 2}},
      {{{"type", L"dsa"}, {"csp-container-key-spec", L"both"}}, {0, "", 0}},
      {{}, {0, "", 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertGetCertList(c.params), c.expected);
}

TEST(SigningOperationsTest, SignArguments) {
  const struct {
    JsParamMapW params;
    SignArgs expected;
  } cases[] = {
      {{{"hash", L"SM3"}, {"type", L"PKCS7-ATTACH"}, {"format", L"DER"}, {"data", L"付款"}}, {"SM3", 2, 1, "付款"}},
      {{{"hash", L"sha256"}, {"type", L"c-pkcs1"}, {"format", L"base64"}, {"data", L"x"}}, {"sha256", 1, 0, "x"}},
      {{{"type", L"pkcs7"}}, {"", 0, 0, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertSign(c.params), c.expected);
}

TEST(SigningOperationsTest, RequestArguments) {
  const auto params = [](const wchar_t* type, const wchar_t* length) {
    return JsParamMapW{{"type", type},          {"subtype", L"DOUBLE"},        {"keylength", length},
                       {"keyspec", L"signature"}, {"subjectcn", L"张三"},        {"csp-name", L"T"},
                       {"csp-container-name", L"C"}, {"bSignObjKey", L"TRUE"}};
  };
  const struct {
    JsParamMapW params;
    RequestArgs expected;
  } cases[] = {
      {params(L"SM2", L"2048"), {1, 1, 256, 2, "张三", "T", "C", true}},
      {params(L"RSA", L"2048"), {0, 1, 2048, 2, "张三", "T", "C", true}},
      {params(L"rsa", L"4096"), {0, 1, 1024, 2, "张三", "T", "C", true}},
      {params(L"ecc", L"2048"), {0, 1, 1024, 2, "张三", "T", "C", true}},
      {{{"keyspec", L"other"}, {"bSignObjKey", L"false"}}, {0, 0, 1024, 1, "", "", "", false}},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertCreateX509ReqData(c.params), c.expected);
}

TEST(SigningOperationsTest, OverlongPageTextsAreNamed) {
  const struct {
    int operation;
    JsParamMapW params;
    std::optional<std::string_view> expected;
  } cases[] = {
      {ISIGN_OP_SIGN, {{"hash", std::wstring(16, L'A')}, {"data", std::wstring(1 << 20, L'x')}}, std::nullopt},
      {ISIGN_OP_SIGN, {{"hash", std::wstring(17, L'A')}}, "hash"},
      {ISIGN_OP_SIGN, {{"data", std::wstring((1 << 20) + 1, L'x')}}, "data"},
      // Bytes of UTF-8 count, not characters.
      {ISIGN_OP_SELECT_CERT, {{"subject-dn", std::wstring(342, L'张')}}, "subject-dn"},
      {ISIGN_OP_SELECT_CERT, {{"serial-number", std::wstring(129, L'0')}}, "serial-number"},
      {ISIGN_OP_CREATE_X509_REQ_DATA, {{"subjectcn", std::wstring(65, L'c')}}, "subjectcn"},
      {ISIGN_OP_GET_CERT_LIST, {{"csp-name", std::wstring(33, L'n')}}, "csp-name"},
      {ISIGN_OP_GET_SIGN_CERT, {{"hash", std::wstring(99, L'A')}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(OverlongSigningText(c.operation, c.params), c.expected) << c.operation;
}

class SigningOperationsTokenTest : public testing::Test {
 protected:
  void SetUp() override {
    key_ = isign_test::NewRsaKey(2048);
    token_.ImportKey(key_.get(), "signer-one", {0x01});
    cert_ = ca_.Issue(key_.get(), "Signer One", isign_test::kSigningUsage);
    token_.WriteCertificate(cert_.get(), "signer-one", {0x01});
  }
  CiSignHolder& Holder() {
    if (!holder_) holder_ = std::make_unique<CiSignHolder>(token_.Settings());
    return *holder_;
  }
  JsCallResult Run(int operation, const JsParamMapW& params) {
    return RunSigningOperation(Holder(), operation, params);
  }
  std::wstring Serial() {
    Json::Value list;
    std::istringstream(Run(ISIGN_OP_GET_CERT_LIST, {{"type", L"rsa"}}).retval) >> list;
    const std::string serial = list[0]["serial-number"].asString();
    return std::wstring(serial.begin(), serial.end());
  }

  isign_test::SoftHsmToken token_;
  isign_test::SigningCa ca_;
  isign::EvpPkeyPtr key_;
  isign::X509Ptr cert_;
  std::unique_ptr<CiSignHolder> holder_;
};

TEST_F(SigningOperationsTokenTest, SelectedCertificateSignsAndTheHolderKeepsTheCondition) {
  const std::wstring serial = Serial();
  EXPECT_EQ(Run(ISIGN_OP_SELECT_CERT, {{"serial-number", serial}}), JsCallResult::Success("true"));
  EXPECT_EQ(Holder().serialNumber, serial);
  EXPECT_EQ(Holder().subjectDn, L"");
  const JsCallResult signature =
      Run(ISIGN_OP_SIGN, {{"hash", L"sha256"}, {"type", L"PKCS7-ATTACH"}, {"format", L"raw"}, {"data", L"付款 9"}});
  ASSERT_TRUE(signature.Succeeded()) << signature.errormsg;
  isign::Bytes der;
  ASSERT_TRUE(isign::FromBase64(signature.retval, der));
  EXPECT_TRUE(ca_.VerifySignedData(der, "付款 9"));
}

TEST_F(SigningOperationsTokenTest, LibraryFailuresCarryTheLibrarysText) {
  // Nothing selected yet.
  EXPECT_EQ(Run(ISIGN_OP_GET_SIGN_CERT, {}),
            JsCallResult::Failure(js_error::kLibraryCallFailed, "no certificate is selected"));
  ASSERT_TRUE(Run(ISIGN_OP_SELECT_CERT, {{"serial-number", Serial()}}).Succeeded());
  EXPECT_EQ(Run(ISIGN_OP_SIGN, {{"hash", L"MD5"}, {"data", L"x"}}),
            JsCallResult::Failure(js_error::kLibraryCallFailed, "unknown hash \"MD5\""));
  // A wrong PIN: the library's text, one prompt, and the token still
  // takes the right PIN afterwards.
  token_.AnswerPin("0000-wrong");
  const JsCallResult refused = Run(ISIGN_OP_SIGN, {{"hash", L"SHA256"}, {"data", L"x"}});
  EXPECT_EQ(refused.errorcode, "E:1000");
  EXPECT_NE(refused.errormsg.find("wrong PIN"), std::string::npos) << refused.errormsg;
  EXPECT_EQ(token_.PinRequests(), 1);
  token_.AnswerPin(isign_test::kUserPin);
  EXPECT_TRUE(Run(ISIGN_OP_SIGN, {{"hash", L"SHA256"}, {"data", L"x"}}).Succeeded());
  // A code outside the table.
  EXPECT_EQ(Run(8, {}), JsCallResult::Failure(js_error::kInvalidInput, "Invalid Paramters"));
}

TEST_F(SigningOperationsTokenTest, NoTextOrAnEmptyTextIsAFailureNeverThreeEmptyTexts) {
  char empty[] = "";
  EXPECT_EQ(ProcessISignStrResultWithDll(Holder().wrap, "sign", empty),
            JsCallResult::Failure(js_error::kLibraryCallFailed, "Null pointer exception"));
  EXPECT_EQ(ProcessISignStrResultWithDll(Holder().wrap, "sign", nullptr),
            JsCallResult::Failure(js_error::kLibraryCallFailed, "Null pointer exception"));
  EXPECT_EQ(ProcessISignBoolResultWithDll(Holder().wrap, "selectCert", false),
            JsCallResult::Failure(js_error::kLibraryCallFailed, "Null pointer exception"));
}

TEST_F(SigningOperationsTokenTest, RequestWithTheSignObjectKeyAnswersBothAsJson) {
  const JsCallResult request = Run(ISIGN_OP_CREATE_X509_REQ_DATA, {{"type", L"rsa"},
                                                                   {"keylength", L"2048"},
                                                                   {"keyspec", L"signature"},
                                                                   {"subjectcn", L"Request Two"},
                                                                   {"csp-name", L"isign-test"},
                                                                   {"bSignObjKey", L"true"}});
  ASSERT_TRUE(request.Succeeded()) << request.errormsg;
  Json::Value answer;
  std::istringstream(request.retval) >> answer;
  EXPECT_FALSE(answer["signObjKey"].asString().empty()) << request.retval;
  isign::Bytes der;
  ASSERT_TRUE(isign::FromBase64(answer["data"].asString(), der)) << request.retval;
  const unsigned char* p = der.data();
  X509_REQ* csr = d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(csr, nullptr);
  EVP_PKEY* key = X509_REQ_get0_pubkey(csr);
  EXPECT_EQ(X509_REQ_verify(csr, key), 1);
  EXPECT_EQ(EVP_PKEY_get_bits(key), 2048);
  X509_REQ_free(csr);
}

}  // namespace
