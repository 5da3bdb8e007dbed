// The CA bundle of the client's settings, trusted by the browser layer at
// start: a server whose certificate only that bundle's CA vouches for loads
// in a page, whether the front-end proxy fetches it from its server or
// WebKit reaches it through a tunnel. The proxy's fetches used to check
// against the system store alone, so a page of the front end that went to
// the network failed its certificate check.
#include <gtest/gtest.h>

#include <string>

#include "browser/network_trust.h"
#include "cef/request/cef_intercept.h"
#include "cef/runtime.h"
#include "platform/cef/browser_fixture.h"
#include "support/client_exe_folder.h"
#include "support/test_server.h"

namespace {

using cef_test::Evaluate;
using testing_support::TestServer;

class NetworkTrustTest : public cef_test::BrowserTest {};

TEST_F(NetworkTrustTest, AServerUnderTheBundlesCaLoadsInPages) {
  TestServer::Options options;
  options.certificate.hosts = {"front.example.test", "other.example.test"};
  TestServer server(options);
  server.Set("GET", "/page", TestServer::Reply{.contentType = "text/html", .body = "<title>trusted</title>"});
  testing_support::ClientExeFolder exe("[Network]\nCaBundle=" + server.CaFile() + "\n");
  ASSERT_TRUE(TrustNetworkCaBundle());
  ASSERT_TRUE(cef_add_intercepted_host("front.example.test"));
  cef_internal::FrontEndProxy* proxy = cef_internal::Runtime::Get()->Proxy();
  proxy->MapUpstream("front.example.test", 443, "127.0.0.1", server.Port());
  proxy->MapUpstream("other.example.test", 443, "127.0.0.1", server.Port());
  const struct {
    const char* name;
    std::string url;
  } cases[] = {
      {"fetched by the proxy", "https://front.example.test/page"},
      {"through a tunnel", "https://other.example.test/page"},
  };
  int loads = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CefRefPtr<CefBrowser> browser = Create(c.url);
    ASSERT_TRUE(WaitForLoadEnd(++loads));
    EXPECT_EQ(Evaluate(browser, "document.title"), "trusted");
  }
  EXPECT_TRUE(client_->certificateErrors.empty());
  EXPECT_TRUE(client_->loadErrors.empty());
  EXPECT_EQ(server.Requests().size(), 2u);
}

// A bundle that names no readable file is said so; the layer trusts
// nothing more.
TEST_F(NetworkTrustTest, AnUnreadableBundleIsRefused) {
  testing_support::ClientExeFolder exe("[Network]\nCaBundle=/nonexistent/bundle.pem\n");
  EXPECT_FALSE(TrustNetworkCaBundle());
  testing_support::ClientExeFolder none("");
  EXPECT_TRUE(TrustNetworkCaBundle());
}

}  // namespace
