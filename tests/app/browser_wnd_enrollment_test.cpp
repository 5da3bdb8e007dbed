// Certificate enrollment from a real page of the main window: the client's
// own render-process extension gives the page QniCFCA, the page's script
// drives the enrollment with its own callbacks (the request goes to the
// test's throw-away CA over XMLHttpRequest, the answer's callback imports the
// certificate and lists the token), and the main window runs the enrollment
// library on a SoftHSM2 token made by the test (PINs from the test's PIN
// prompt stand-in). OpenSSL checks the request and the signature the new
// certificate then makes through VuzIdez.
#include <httplib.h>
#include <json/json.h>

#include <memory>
#include <mutex>

#include "app/browser_wnd.h"
#include "bridge/render_process_setup.h"
#include "isign/certificate.h"
#include "isign/settings.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "platform/isign/signing_ca.h"
#include "platform/isign/softhsm_token.h"
#include "protocol/page_functions.h"
#include "support/client_exe_folder.h"
#include "support/test_server.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/window.h"
#include "main_window_test_support.h"

namespace {

using cef_test::Evaluate;
using cef_test::Html;
using cef_test::WaitUntil;
using testing_support::TestServer;
namespace pm = process_messages;

// The bank's enrollment page: its script asks for the request, posts it to
// the authority and, in the answer's callback, imports the certificate and
// lists what the token holds. Each step's result object is kept for the test.
constexpr char kEnrollmentPage[] = R"(<!doctype html><meta charset="utf-8"><p>enrollment</p><script>
function enroll(csp, dn, bits) {
  var log = window.enrollment = {};
  log.request = QniCFCA.createP10ReqData('RSA', 'SHA256', 'single', bits, csp, dn, 0);
  if (log.request.errorcode) { log.done = true; return; }
  var xhr = new XMLHttpRequest();
  xhr.open('POST', '/ca/issue');
  xhr.onload = function() {
    log.cert = xhr.responseText;
    log.imported = QniCFCA.importSignCert('single', log.cert, '', '', 0);
    log.list = QniCFCA.getAllCertInfo();
    log.done = true;
  };
  xhr.onerror = function() { log.failed = 'the authority did not answer'; log.done = true; };
  xhr.send(log.request.retval);
}
</script>)";

Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

// What the authority saw of the request it was sent.
struct Issued {
  bool verified = false;
  std::string subject;
  int bits = 0;
  std::string serial;
};

class BrowserWndEnrollmentTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestServer::Options options;
    options.scheme = TestServer::Scheme::Http;
    server_ = new TestServer(options);
    exeDir_ = new testing_support::ClientExeFolder("[MainSite]\nUrl=" + server_->Url("/main") + "\n");
    PrepareRenderProcesses();
    server_->Set("GET", "/main", Html(kEnrollmentPage));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete exeDir_;
  }

  void SetUp() override {
    token_ = std::make_unique<isign_test::SoftHsmToken>();
    isign::SetDefaultSettings(token_->Settings());
    // The throw-away authority: checks the request's signature with its own
    // key and issues a signing certificate for it.
    server_->SetHandler("POST", "/ca/issue", [this](const httplib::Request& request, httplib::Response& response) {
      isign::Bytes der;
      isign::X509ReqPtr csr;
      if (isign::FromBase64(request.body, der)) {
        const unsigned char* p = der.data();
        csr.reset(d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size())));
      }
      if (!csr) {
        response.status = 400;
        return;
      }
      std::lock_guard lock(issuedLock_);
      issued_.verified = X509_REQ_verify(csr.get(), X509_REQ_get0_pubkey(csr.get())) == 1;
      issued_.subject = isign::DistinguishedName(X509_REQ_get_subject_name(csr.get()));
      issued_.bits = EVP_PKEY_get_bits(X509_REQ_get0_pubkey(csr.get()));
      const isign::X509Ptr cert = ca_.IssueForRequest(csr.get(), isign_test::kSigningUsage);
      issued_.serial = isign::SerialText(cert.get());
      response.set_content(isign::Base64(isign::CertificateDer(cert.get())), "text/plain");
    });

    window_ = std::make_unique<CBrowserWnd>(win32::Utf8ToWideLossy(server_->Url("/main")));
    ASSERT_NE(window_->Create(nullptr, L"main", 0x10CF0000, 0x100, 50, 50, 900, 700), nullptr);
    window_->ShowWindow(true, true);
    ASSERT_TRUE(WaitUntil([&] { return window_->GetCurrentBrowser() != nullptr; }));
    main_ = window_->GetCurrentBrowser();
    ASSERT_TRUE(WaitUntil([&] { return Evaluate(main_, "typeof enroll + typeof QniCFCA") == "functionobject"; }));
  }
  void TearDown() override {
    main_ = nullptr;
    main_window_test::CloseMainWindow(window_);
    isign::SetDefaultSettings({});
    // The authority's handler refers to this test, which goes now.
    TestServer::Reply gone;
    gone.status = 404;
    server_->Set("POST", "/ca/issue", gone);
  }

  std::string Call(const std::string& call) { return Evaluate(main_, "JSON.stringify(" + call + ")"); }
  std::string Step(const std::string& path) { return Evaluate(main_, "String(window.enrollment." + path + ")"); }
  Issued LastIssued() {
    std::lock_guard lock(issuedLock_);
    return issued_;
  }

  isign_test::SigningCa ca_;
  std::unique_ptr<isign_test::SoftHsmToken> token_;
  std::mutex issuedLock_;
  Issued issued_;
  static TestServer* server_;
  static testing_support::ClientExeFolder* exeDir_;
  std::unique_ptr<CBrowserWnd> window_;
  CefRefPtr<CefBrowser> main_;
};

TestServer* BrowserWndEnrollmentTest::server_ = nullptr;
testing_support::ClientExeFolder* BrowserWndEnrollmentTest::exeDir_ = nullptr;

TEST_F(BrowserWndEnrollmentTest, APageEnrollsACertificateThatThenSigns) {
  const Json::Value tokens = ParseJson(Evaluate(main_, "QniCFCA.getCSPInfo().retval"));
  ASSERT_EQ(tokens.size(), 1u);
  const std::string csp = tokens[0]["csp-name"].asString();
  EXPECT_EQ(csp, token_->label());
  EXPECT_EQ(Evaluate(main_, "QniCFCA.getAllCertInfo().retval"), "[]");

  const std::string dn = "CN=李四,OU=Treasury,O=Example Bank,C=CN";
  // The page gives the key length as text and the CSP name in capitals:
  // both are taken as the object's rules say.
  Evaluate(main_, "enroll('ISIGN-TEST', '" + dn + "', '2048'); 0");
  ASSERT_TRUE(WaitUntil([&] { return Step("done") == "true"; }, 60000));
  ASSERT_EQ(Step("request.errorcode"), "") << Step("request.errormsg");
  EXPECT_EQ(Step("failed"), "undefined");

  const Issued issued = LastIssued();
  EXPECT_TRUE(issued.verified);
  EXPECT_EQ(issued.subject, dn);
  EXPECT_EQ(issued.bits, 2048);
  EXPECT_EQ(Step("imported.retval"), "true") << Step("imported.errormsg");
  EXPECT_EQ(Step("imported.errorcode"), "");

  const Json::Value list = ParseJson(Step("list.retval"));
  ASSERT_EQ(list.size(), 1u) << Step("list.retval");
  EXPECT_EQ(list[0]["subject-dn"].asString(), dn);
  EXPECT_EQ(list[0]["csp-name"].asString(), csp);
  EXPECT_EQ(list[0]["key-length"].asInt(), 2048);
  EXPECT_TRUE(isign::SameSerial(list[0]["serial-number"].asString(), issued.serial));
  // One PIN for the whole enrollment.
  EXPECT_EQ(token_->PinRequests(), 1);

  // A double import whose envelope is none fails with the library's error
  // and leaves the token as it was.
  const Json::Value tampered = ParseJson(Evaluate(
      main_, "JSON.stringify(QniCFCA.importSignCert('double', enrollment.cert, 'MAMCAQE=', enrollment.cert, 0))"));
  EXPECT_EQ(tampered["errorcode"].asString(), "E:1000");
  EXPECT_NE(tampered["errormsg"].asString().find("the encryption key's envelope"), std::string::npos) << tampered;
  EXPECT_EQ(Evaluate(main_, "QniCFCA.getAllCertInfo().retval"), Step("list.retval"));

  // The new certificate signs through the signing object, and OpenSSL
  // checks the signature against the authority.
  EXPECT_EQ(Call("VuzIdez.selectCert({'serial-number': '" + list[0]["serial-number"].asString() + "'})"),
            R"({"retval":"true","errorcode":"","errormsg":""})");
  const std::string signature = Evaluate(main_, "VuzIdez.sign('SHA256', 'pkcs7-attach', 'raw', '工资 8000').retval");
  isign::Bytes der;
  ASSERT_TRUE(isign::FromBase64(signature, der)) << signature;
  EXPECT_TRUE(ca_.VerifySignedData(der, "工资 8000"));
}

TEST_F(BrowserWndEnrollmentTest, RefusedCallsAnswerTheirErrorsAndLeaveTheTokenAlone) {
  const struct {
    std::string call;
    std::string errormsg;  // the whole text, or for a library failure a part of it
  } cases[] = {
      // Argument errors: the page object's fixed texts, no library call.
      {"QniCFCA.createP10ReqData('rsa', 'sha256', 'single', 2048, '', 'CN=x', 0)",
       "createP10ReqData The parameter(s) is invalid!"},
      {"QniCFCA.importSignCert('double', 'MIIC', '', 'MIIC', 0)", "importSignCert The parameter(s) is invalid!"},
      // Library failures: the library's own text.
      {"QniCFCA.createP10ReqData('rsa', 'md5', 'single', 2048, 'isign-test', 'CN=x', 0)",
       "the digest \"md5\" does not go with"},
      {"QniCFCA.createP10ReqData('rsa', 'sha256', 'single', 2048, 'no-such-key', 'CN=x', 0)",
       "the USB key \"no-such-key\" is not plugged in"},
      {"QniCFCA.createP10ReqData('rsa', 'sha256', 'single', 2048, 'isign-test', 'CN=x,C=China', 0)", "two letters"},
      {"QniCFCA.importSignCert('single', 'not a certificate', '', '', 0)", "the signing certificate cannot be read"},
      {"QniCFCA.importSignCert('Single', 'MIIC', '', '', 0)", "unknown certificate sub type 0"},
  };
  for (const auto& c : cases) {
    const Json::Value answer = ParseJson(Call(c.call));
    EXPECT_EQ(answer["retval"].asString(), "") << c.call;
    EXPECT_EQ(answer["errorcode"].asString(), "E:1000") << c.call;
    EXPECT_NE(answer["errormsg"].asString().find(c.errormsg), std::string::npos) << c.call << ": " << answer;
  }
  EXPECT_EQ(Evaluate(main_, "QniCFCA.getAllCertInfo().retval"), "[]");
  EXPECT_EQ(token_->PinRequests(), 0);
}

// The browser side answers only pages of an allowed origin, whatever a web
// process sends: an enrollment call from another origin's page runs nothing.
TEST_F(BrowserWndEnrollmentTest, AnotherOriginsCallIsNotAnswered) {
  main_->GetMainFrame()->LoadURL(server_->Url("/main", "localhost"));
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(main_, "location.hostname") == "localhost"; }));
  EXPECT_EQ(Evaluate(main_, "typeof QniCFCA"), "undefined");
  CefRefPtr<CefProcessMessage> call = CefProcessMessage::Create(std::string(pm::kFromRenderCFCASync));
  CefRefPtr<CefListValue> args = call->GetArgumentList();
  args->SetString(0, "createP10ReqData");
  args->SetString(pm::CFCAArg("createP10ReqData", "certtype"), "rsa");
  args->SetString(pm::CFCAArg("createP10ReqData", "digest"), "sha256");
  args->SetInt(pm::CFCAArg("createP10ReqData", "subtype"), 1);
  args->SetInt(pm::CFCAArg("createP10ReqData", "keylength"), 1024);
  args->SetString(pm::CFCAArg("createP10ReqData", "cspname"), "isign-test");
  args->SetString(pm::CFCAArg("createP10ReqData", "subjectdn"), "CN=Intruder");
  args->SetInt(pm::CFCAArg("createP10ReqData", "signflags"), 0);
  args->SetInt(pm::FindSentLayout(pm::kCFCALayouts, "createP10ReqData")->args.size() + 1, main_->GetIdentifier());
  // Asked as the page's channel asks when the call arrives: a call refused
  // there is never worked out.
  EXPECT_FALSE(window_->GetClientHandler()->OnSyncProcessMessageArrived(
      main_, CefCallingDocument{main_->GetCommittedURL().ToString(), false}, call));
  EXPECT_EQ(token_->PinRequests(), 0);
}

}  // namespace
