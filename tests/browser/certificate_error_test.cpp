// A certificate the proxy's fetch refuses, seen by the client's own handler:
// the main frame's navigation to such a server shows the certificate page,
// while a sub-resource of a loaded page (a background fetch, an image) from
// one fails alone and the page stays. The sub-resource's failure used to
// put the certificate page in place of the whole page.
#include <gtest/gtest.h>

#include <string>

#include "browser/cef_browser_event_handler.h"
#include "browser/error_page_host.h"
#include "browser/error_page_store.h"
#include "cef/request/cef_intercept.h"
#include "cef/runtime.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "support/test_server.h"

namespace {

using cef_test::Evaluate;
using cef_test::WaitUntil;
using testing_support::TestServer;

// The recording client whose resources and certificate decisions are the
// client's own.
class ClientCertificates : public cef_test::RecordingClient {
 public:
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override {
    return client_->GetResourceHandler(browser, frame, request);
  }
  bool OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t certError, const CefString& url,
                          CefRefPtr<CefSSLInfo> info, CefRefPtr<CefRequestCallback> callback) override {
    certificateErrors.push_back(certError);
    return client_->OnCertificateError(browser, certError, url, info, callback);
  }

 private:
  CefRefPtr<CCefBrowserEventHandler> client_{new CCefBrowserEventHandler(nullptr)};
};

class CertificateErrorTest : public cef_test::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    client_ = certificates_;
    ASSERT_TRUE(ServeErrorPageHostLocally());
    ASSERT_TRUE(cef_add_trusted_ca_file(good_.CaFile()));
    cef_internal::FrontEndProxy* proxy = cef_internal::Runtime::Get()->Proxy();
    for (const auto& [host, server] : {std::pair{"front.example.test", &good_}, {"bad.example.test", &bad_}}) {
      ASSERT_TRUE(cef_add_intercepted_host(host));
      proxy->MapUpstream(host, 443, "127.0.0.1", server->Port());
    }
  }

  static TestServer::Options Certificate(const char* host, bool selfSigned) {
    TestServer::Options options;
    options.certificate.hosts = {host};
    options.certificate.selfSigned = selfSigned;
    return options;
  }

  TestServer good_{Certificate("front.example.test", false)};
  TestServer bad_{Certificate("bad.example.test", true)};
  CefRefPtr<ClientCertificates> certificates_{new ClientCertificates()};
};

TEST_F(CertificateErrorTest, ASubResourcesFailureFailsThatRequestOnly) {
  good_.Set("GET", "/page",
            cef_test::Html("<title>page</title><p id=p>kept</p>"
                           "<img src='https://bad.example.test/picture.png'>"));
  bad_.Set("GET", "/data", TestServer::Reply{.body = "data"});
  const std::string page = "https://front.example.test/page";
  CefRefPtr<CefBrowser> browser = Create(page);
  ASSERT_TRUE(WaitForLoadEnd());
  Evaluate(browser,
           "window.answer='?';fetch('https://bad.example.test/data',{mode:'no-cors'})"
           ".then(function(){window.answer='answered'},function(){window.answer='failed'});''");
  EXPECT_TRUE(WaitUntil([&] { return Evaluate(browser, "window.answer") != "?"; }));
  EXPECT_EQ(Evaluate(browser, "window.answer"), "failed");
  // Whatever the sub-requests did, the page is the one that loaded.
  EXPECT_EQ(Evaluate(browser, "document.title + ' ' + document.getElementById('p').textContent"), "page kept");
  EXPECT_EQ(Evaluate(browser, "location.href"), page);
  EXPECT_TRUE(bad_.Requests().empty());
  EXPECT_TRUE(certificates_->certificateErrors.empty());
}

TEST_F(CertificateErrorTest, TheMainFramesNavigationShowsTheCertificatePage) {
  bad_.Set("GET", "/page", cef_test::Html("<title>bad</title>"));
  CefRefPtr<CefBrowser> browser = Create("https://bad.example.test/page");
  ASSERT_TRUE(WaitUntil([&] { return IsErrorPageUrl(Evaluate(browser, "location.href")); }));
  EXPECT_EQ(certificates_->certificateErrors.size(), 1u);
  EXPECT_TRUE(bad_.Requests().empty());
}

}  // namespace
