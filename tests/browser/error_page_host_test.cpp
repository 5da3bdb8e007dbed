// The error pages' host through the real WebKit and the browser layer's
// proxy: every request for it, of a main frame or of a frame in another
// page, on any scheme or port, gets the client's local "not found", and the
// name is never looked up. Name lookups of this process are watched by a
// getaddrinfo of the test's own, which answers every ".invalid" name itself
// (so that no lookup leaves the machine) and records it.
#include <dlfcn.h>
#include <netdb.h>
#include <strings.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/script_origin_policy.h"
#include "browser/cef_browser_event_handler.h"
#include "browser/error_page_host.h"
#include "browser/error_page_html.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "support/test_server.h"

namespace {

std::mutex g_lookupMutex;
std::vector<std::string> g_lookups;

std::vector<std::string> Lookups() {
  std::lock_guard lock(g_lookupMutex);
  return g_lookups;
}

bool EndsWithInvalid(const char* name) {
  const std::size_t length = std::strlen(name);
  constexpr char kSuffix[] = ".invalid";
  return length >= sizeof kSuffix - 1 && strcasecmp(name + length - (sizeof kSuffix - 1), kSuffix) == 0;
}

}  // namespace

// Calls of the proxy and of libcurl's resolver in this process come here
// before the C library's.
extern "C" int getaddrinfo(const char* name, const char* service, const struct addrinfo* hints,
                           struct addrinfo** found) {
  if (name && EndsWithInvalid(name)) {
    std::lock_guard lock(g_lookupMutex);
    g_lookups.push_back(name);
    return EAI_NONAME;
  }
  using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return real(name, service, hints, found);
}

namespace {

using cef_test::WaitUntil;

// The recording client of the layer's tests, whose resources are the
// client's: its request handler asks the client's own.
class ClientResources : public cef_test::RecordingClient {
 public:
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override {
    {
      std::lock_guard lock(mutex_);
      asked_.push_back(request->GetURL().ToString());
    }
    return client_->GetResourceHandler(browser, frame, request);
  }
  std::vector<std::string> Asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  CefRefPtr<CCefBrowserEventHandler> client_{new CCefBrowserEventHandler(nullptr)};
  std::mutex mutex_;
  std::vector<std::string> asked_;
};

class ErrorPageHostTest : public cef_test::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    client_ = resources_;
    ASSERT_TRUE(ServeErrorPageHostLocally());
  }

  CefRefPtr<ClientResources> resources_{new ClientResources()};
};

TEST_F(ErrorPageHostTest, EveryRequestForTheHostIsAnsweredLocallyAndNeverLookedUp) {
  const std::string host(kErrorPageHost);
  for (const std::string& url :
       {"https://" + host + "/", "https://" + host + "/net?url=https%3A%2F%2Fbank&code=-105",
        "https://" + std::string("ERROR.ridor.INVALID") + ":8443/x", "http://" + host + "/plain"}) {
    SCOPED_TRACE(url);
    const int loads = client_->loadEnds;
    const std::size_t titles = client_->titles.size();
    ASSERT_NE(Create(url), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return client_->loadEnds > loads || !client_->loadErrors.empty(); }));
    EXPECT_TRUE(client_->loadErrors.empty());
    EXPECT_EQ(client_->lastStatus, 404);
    EXPECT_TRUE(WaitUntil([&] { return client_->titles.size() > titles; }));
    EXPECT_EQ(client_->titles.size() > titles ? client_->titles.back() : "", "Not Found");
    client_->loadErrors.clear();
  }

  // A frame of the host in a page of another origin.
  testing_support::TestServer::Options options;
  options.scheme = testing_support::TestServer::Scheme::Http;
  testing_support::TestServer server(options);
  const std::string framed = "https://" + host + "/framed?token=1";
  server.Set("GET", "/outer", cef_test::Html("<iframe src='" + framed + "'></iframe>"));
  ASSERT_NE(Create(server.Url("/outer")), nullptr);
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (const std::string& asked : resources_->Asked()) {
          if (asked == framed) return true;
        }
        return false;
      },
      5000));
  EXPECT_TRUE(Lookups().empty()) << Lookups().front();

  // What the watch would have seen: another name of the same domain goes
  // through the proxy's tunnel, which looks it up.
  ASSERT_NE(Create("https://elsewhere.ridor.invalid/"), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !Lookups().empty(); }));
  EXPECT_EQ(Lookups(), std::vector<std::string>{"elsewhere.ridor.invalid"});
}

// In a pop-up or a small frame the pages are taller than the view: the view
// scrolls down to their buttons, as a wheel or the scroll bar would.
TEST_F(ErrorPageHostTest, ASmallViewScrollsToThePagesButtons) {
  struct Case {
    const char* name;
    std::string html;
  };
  const Case cases[] = {
      {"network error", BuildNetErrorPage("https://bank.test/", -105)},
      {"network error in a certificate page", BuildCertErrorPage("https://bank.test/", -105)},
      {"certificate error", BuildCertErrorPage("https://bank.test/", -202)},
  };
  CefWindowInfo info;
  info.SetAsChild(window_, CefRect{10, 10, 400, 250});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(c.html.data()), c.html.size());
    const std::string url = std::string("data:text/html;charset=utf-8;base64,") + encoded;
    g_free(encoded);
    const int loads = client_->loadEnds;
    CefRefPtr<CefBrowser> browser =
        CefBrowserHost::CreateBrowserSync(info, client_.get(), url, CefBrowserSettings(), nullptr);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return client_->loadEnds > loads; }));
    EXPECT_EQ(cef_test::Evaluate(browser, "String(innerHeight < document.scrollingElement.scrollHeight)"), "true");
    EXPECT_EQ(cef_test::Evaluate(browser,
                                 "scrollTo(0, 100000);"
                                 "var buttons = document.querySelectorAll('footer button');"
                                 "var last = buttons[buttons.length - 1].getBoundingClientRect();"
                                 "String(last.top >= 0 && last.bottom <= innerHeight)"),
              "true");
    browser->GetHost()->CloseBrowser(true);
  }
}

}  // namespace
