// USB-key signing from real pages of the main window: the client's own
// render-process extension gives the pages VuzIdez, the main window's
// executor runs the signing library on a SoftHSM2 token made by the test
// (PINs from the test's PIN prompt stand-in), and OpenSSL checks what comes
// back against the certificate the test's CA issued. The web process keeps
// its sandbox: the synchronous road reaches the token through the page's
// channel to this process.
#include <atomic>
#include <memory>

#include "app/browser_wnd.h"
#include "bridge/render_process_setup.h"
#include "core/config_info.h"
#include "isign/certificate.h"
#include "isign/settings.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "platform/isign/signing_ca.h"
#include "platform/isign/softhsm_token.h"
#include "support/client_exe_folder.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/module.h"
#include "win32/window.h"
#include "main_window_test_support.h"

namespace {

using cef_test::Evaluate;
using cef_test::Html;
using cef_test::WaitUntil;
using testing_support::TestServer;

// The condition naming the certificate the page listed first (asked on the
// synchronous road); a member left out reads as empty and matches any.
constexpr char kSelect[] = "{'serial-number': JSON.parse(VuzIdez.getCertList('rsa', {}).retval)[0]['serial-number']}";

class BrowserWndSigningTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestServer::Options options;
    options.scheme = TestServer::Scheme::Http;
    server_ = new TestServer(options);
    exeDir_ = new testing_support::ClientExeFolder("[MainSite]\nUrl=" + server_->Url("/main") + "\n");
    PrepareRenderProcesses();
    server_->Set("GET", "/main", Html("<p>main page</p>"));
    server_->Set("GET", "/popup", Html("<p>pop-up page</p>"));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete exeDir_;
  }

  void SetUp() override {
    token_ = std::make_unique<isign_test::SoftHsmToken>();
    key_ = isign_test::NewRsaKey(2048);
    token_->ImportKey(key_.get(), "signer-one", {0x01});
    cert_ = ca_.Issue(key_.get(), "Signer One", isign_test::kSigningUsage);
    token_->WriteCertificate(cert_.get(), "signer-one", {0x01});
    // What start-up hands the library from the shipped Set.ini.
    isign::SetDefaultSettings(token_->Settings());

    window_ = std::make_unique<CBrowserWnd>(win32::Utf8ToWideLossy(server_->Url("/main")));
    ASSERT_NE(window_->Create(nullptr, L"main", 0x10CF0000, 0x100, 50, 50, 900, 700), nullptr);
    window_->ShowWindow(true, true);
    ASSERT_TRUE(WaitUntil([&] { return window_->GetCurrentBrowser() != nullptr; }));
    main_ = window_->GetCurrentBrowser();
    ASSERT_TRUE(WaitForVuzIdez(main_));
  }
  void TearDown() override {
    main_ = nullptr;
    main_window_test::CloseMainWindow(window_);
    isign::SetDefaultSettings({});
  }

  static bool WaitForVuzIdez(CefRefPtr<CefBrowser> browser) {
    return WaitUntil([&] { return Evaluate(browser, "typeof VuzIdez") == "object"; });
  }
  // Runs `call`, whose callback `keep(name)` keeps its result in window.got.
  static std::string Run(CefRefPtr<CefBrowser> browser, const std::string& call) {
    return Evaluate(
        browser,
        "window.got = window.got || {}; var keep = function(n) { return function(r) { window.got[n] = r; }; };"
        "String(" +
            call + ")");
  }
  static bool WaitForGot(CefRefPtr<CefBrowser> browser, const std::string& name) {
    return WaitUntil(
        [&] { return Evaluate(browser, "String(!!(window.got && window.got['" + name + "']))") == "true"; }, 20000);
  }
  static std::string Got(CefRefPtr<CefBrowser> browser, const std::string& name, const std::string& member) {
    return Evaluate(browser, "window.got['" + name + "']." + member);
  }

  // True when `base64` is a SignedData over `content` by the test CA's signer.
  bool Verifies(const std::string& base64, const std::string& content) const {
    isign::Bytes der;
    return isign::FromBase64(base64, der) && ca_.VerifySignedData(der, content);
  }

  isign_test::SigningCa ca_;
  std::unique_ptr<isign_test::SoftHsmToken> token_;
  isign::EvpPkeyPtr key_;
  isign::X509Ptr cert_;
  static TestServer* server_;
  static testing_support::ClientExeFolder* exeDir_;
  std::unique_ptr<CBrowserWnd> window_;
  CefRefPtr<CefBrowser> main_;
};

TestServer* BrowserWndSigningTest::server_ = nullptr;
testing_support::ClientExeFolder* BrowserWndSigningTest::exeDir_ = nullptr;

TEST_F(BrowserWndSigningTest, SigningWithACallbackAnswersASignatureThatVerifies) {
  // Both jobs are started before either ran: the signature needs the
  // selection, so they ran in the order the page made the calls.
  EXPECT_EQ(Run(main_, std::string("VuzIdez.selectCert(") + kSelect + ", keep('select'))"), "undefined");
  EXPECT_EQ(Run(main_, "VuzIdez.sign('SHA256', 'pkcs7-attach', 'raw', '转账 100.00', keep('sign'))"), "undefined");
  ASSERT_TRUE(WaitForGot(main_, "select"));
  ASSERT_TRUE(WaitForGot(main_, "sign"));
  EXPECT_EQ(Got(main_, "select", "retval"), "true") << Got(main_, "select", "errormsg");
  EXPECT_EQ(Got(main_, "sign", "errorcode"), "") << Got(main_, "sign", "errormsg");
  EXPECT_TRUE(Verifies(Got(main_, "sign", "retval"), "转账 100.00"));
  EXPECT_EQ(token_->PinRequests(), 1);
}

TEST_F(BrowserWndSigningTest, SigningWithoutACallbackAnswersAtOnce) {
  EXPECT_EQ(Evaluate(main_, std::string("JSON.stringify(VuzIdez.selectCert(") + kSelect + "))"),
            R"({"retval":"true","errorcode":"","errormsg":""})");
  const std::string signature = Evaluate(main_, "VuzIdez.sign('SHA256', 'c-pkcs1-attach', 'raw', 'order 42').retval");
  EXPECT_TRUE(Verifies(signature, "order 42"));
  // The certificate list is the library's text, untouched.
  EXPECT_EQ(Evaluate(main_, "JSON.parse(VuzIdez.getCertList('rsa', {}).retval)[0]['subject-cn']"), "Signer One");
  // A failure carries the library's text: an unknown hash is no default.
  EXPECT_EQ(Evaluate(main_, "JSON.stringify(VuzIdez.sign('MD5', 'c-pkcs1', 'raw', 'x'))"),
            R"({"retval":"","errorcode":"E:1000","errormsg":"unknown hash \"MD5\""})");
}

// The page's ClearPINCodeCache reaches the PIN the browser process cached:
// the next signature, on either road, asks for the PIN again. A key the
// client does not know gets the provider's error answer.
TEST_F(BrowserWndSigningTest, ClearPINCodeCacheMakesTheNextSignatureAskForThePin) {
  ASSERT_EQ(Evaluate(main_, std::string("VuzIdez.selectCert(") + kSelect + ").retval"), "true");
  const auto sign = [&](const std::string& order) {
    return Verifies(Evaluate(main_, "VuzIdez.sign('SHA256', 'c-pkcs1-attach', 'raw', '" + order + "').retval"), order);
  };
  EXPECT_TRUE(sign("order 1"));
  EXPECT_TRUE(sign("order 2"));
  EXPECT_EQ(token_->PinRequests(), 1);

  EXPECT_EQ(Evaluate(main_, "JSON.stringify(QnApp.ClearPINCodeCache('isign-test'))"),
            R"({"retval":"true","errorcode":"","errormsg":""})");
  EXPECT_TRUE(sign("order 3"));
  EXPECT_EQ(token_->PinRequests(), 2);

  // The page jobs' holder shares the process's PIN cache: it too asks again.
  EXPECT_EQ(Evaluate(main_, "JSON.stringify(QnApp.ClearPINCodeCache('isign-test'))"),
            R"({"retval":"true","errorcode":"","errormsg":""})");
  EXPECT_EQ(Run(main_, std::string("VuzIdez.selectCert(") + kSelect + ", keep('select'))"), "undefined");
  EXPECT_EQ(Run(main_, "VuzIdez.sign('SHA256', 'pkcs7-attach', 'raw', 'order 4', keep('sign'))"), "undefined");
  ASSERT_TRUE(WaitForGot(main_, "sign"));
  EXPECT_TRUE(Verifies(Got(main_, "sign", "retval"), "order 4"));
  EXPECT_EQ(token_->PinRequests(), 3);

  EXPECT_EQ(Evaluate(main_, "JSON.stringify(QnApp.ClearPINCodeCache('No Such Key'))"),
            R"({"retval":"","errorcode":"E:1000","errormsg":"CryptSetProvParam false,error code :0x80090019"})");
  EXPECT_TRUE(sign("order 5"));
  EXPECT_EQ(token_->PinRequests(), 3);
}

TEST_F(BrowserWndSigningTest, PageTextsLongerThanTheLibraryTakesAreRefused) {
  const std::string answer =
      Evaluate(main_, "JSON.stringify(VuzIdez.sign('SHA256'.repeat(10), 'c-pkcs1', 'raw', 'x'))");
  EXPECT_EQ(answer, R"({"retval":"","errorcode":"E:1001","errormsg":"Invalid Paramters: hash too long"})");
  EXPECT_EQ(token_->PinRequests(), 0);
}

TEST_F(BrowserWndSigningTest, TheAnswerReachesThePageThatCalledNotTheSelectedTab) {
  Evaluate(main_, "QnApp.OpenNewWindow('" + server_->Url("/popup") + "', function() {})");
  CefRefPtr<CefBrowser> popup;
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& browser : window_->GetClientHandler()->GetBrowsers()) {
      if (!browser->IsSame(main_)) popup = browser;
    }
    return popup != nullptr;
  }));
  ASSERT_TRUE(WaitForVuzIdez(popup));
  // The main page waits under the same name; only the pop-up's callback runs.
  Run(main_, "VuzIdez.getSignCert(keep('cert'))");
  ASSERT_TRUE(WaitForGot(main_, "cert"));
  Evaluate(main_, "window.got = {}");
  Run(popup, "VuzIdez.getCertList('rsa', {}, keep('list'))");
  ASSERT_TRUE(WaitForGot(popup, "list"));
  EXPECT_EQ(Evaluate(popup, "JSON.parse(window.got.list.retval).length"), "1");
  EXPECT_TRUE(window_->GetCurrentBrowser()->IsSame(main_));
  EXPECT_EQ(Evaluate(main_, "Object.keys(window.got).length"), "0");
}

TEST_F(BrowserWndSigningTest, APageOfAnotherOriginHasNoVuzIdez) {
  main_->GetMainFrame()->LoadURL(server_->Url("/main", "localhost"));
  EXPECT_TRUE(WaitUntil([&] { return Evaluate(main_, "location.hostname") == "localhost"; }));
  EXPECT_EQ(Evaluate(main_, "typeof VuzIdez"), "undefined");
}

}  // namespace
