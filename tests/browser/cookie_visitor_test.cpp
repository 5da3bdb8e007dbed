// The cookie visitor: the cookies a real page set on a loopback HTTPS server,
// by its answer's Set-Cookie and by its script, listed through the browser
// layer's store as the file-print window's download needs them; and the
// visitor's own rules, fed as the store feeds it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "browser/cookie_visitor.h"
#include "cef/browser/cef_cookie_manager.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "support/test_server.h"
#include "win32/kernel_object.h"

namespace {

using cef_test::Evaluate;
using cef_test::WaitUntil;
using testing_support::TestServer;
using Pairs = std::map<std::wstring, std::wstring>;

CefCookie Cookie(const char* name, const char* value) {
  CefCookie cookie;
  cookie.name = name;
  cookie.value = value;
  return cookie;
}

// Feeds `cookies` as the store does, one call each; how many calls the
// visitor let through before it stopped.
int Feed(CCookieVisitor& visitor, const std::vector<CefCookie>& cookies) {
  const int total = static_cast<int>(cookies.size());
  for (int i = 0; i < total; ++i) {
    bool remove = false;
    if (!visitor.Visit(cookies[static_cast<std::size_t>(i)], i, total, remove)) return i;
    EXPECT_FALSE(remove) << "the visitor deletes nothing";
  }
  return total;
}

bool Signalled(win32::HANDLE event) { return win32::WaitForSingleObject(event, 0) == win32::WAIT_OBJECT_0; }

TEST(CookieVisitorTest, CollectsPairsAndSignalsAfterTheLast) {
  struct Case {
    const char* what;
    std::vector<CefCookie> cookies;
    Pairs expected;
  } cases[] = {
      {"three cookies",
       {Cookie("a", "1"), Cookie("b", "2"), Cookie("c", "3")},
       {{L"a", L"1"}, {L"b", L"2"}, {L"c", L"3"}}},
      {"a valueless cookie is left out but counts",
       {Cookie("a", "1"), Cookie("empty", ""), Cookie("", "nameless")},
       {{L"a", L"1"}}},
      {"a later cookie of the same name wins", {Cookie("s", "old"), Cookie("s", "new")}, {{L"s", L"new"}}},
      {"names and values beyond ASCII", {Cookie("语言", "中文")}, {{L"语言", L"中文"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CefRefPtr<CCookieVisitor> visitor(new CCookieVisitor());
    EXPECT_EQ(Feed(*visitor, c.cookies), static_cast<int>(c.cookies.size()));
    EXPECT_EQ(visitor->Cookies(), c.expected);
    EXPECT_TRUE(Signalled(visitor->Event()));
    EXPECT_FALSE(Signalled(visitor->Event())) << "auto-reset, set once";
  }
}

TEST(CookieVisitorTest, NotSignalledBeforeTheLastCookieOrPastTheEnd) {
  CefRefPtr<CCookieVisitor> visitor(new CCookieVisitor());
  bool remove = false;
  EXPECT_TRUE(visitor->Visit(Cookie("a", "1"), 0, 3, remove));
  EXPECT_TRUE(visitor->Visit(Cookie("b", "2"), 1, 3, remove));
  EXPECT_FALSE(Signalled(visitor->Event()));
  // A count at the total is no cookie: it stops and stores nothing.
  EXPECT_FALSE(visitor->Visit(Cookie("x", "9"), 3, 3, remove));
  EXPECT_FALSE(Signalled(visitor->Event()));
  EXPECT_EQ(visitor->Cookies(), (Pairs{{L"a", L"1"}, {L"b", L"2"}}));
}

class CookieVisitorPageTest : public cef_test::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    ASSERT_TRUE(cef_add_trusted_ca_file(server_.CaFile()));
  }
  TestServer server_;
};

TEST_F(CookieVisitorPageTest, ListsTheCookiesThePageSet) {
  // The answer sets two (one only the network sees, one for a deeper
  // path); the page's script two more, one of them without a value.
  TestServer::Reply page = cef_test::Html(
      "<p>cookies</p><script>document.cookie = 'theme=dark; path=/';"
      "document.cookie = 'blank=; path=/'; window.done = true;</script>");
  page.headers = {{"Set-Cookie", "sid=s3rv3r; Path=/; Secure; HttpOnly"}, {"Set-Cookie", "lang=zh-CN; Path=/app"}};
  server_.Set("GET", "/app/page", page);
  const std::string url = server_.Url("/app/page");
  CefRefPtr<CefBrowser> browser = Create(url);
  ASSERT_TRUE(WaitForLoadEnd());
  ASSERT_EQ(Evaluate(browser, "String(window.done)"), "true");

  CefRefPtr<CefCookieManager> store = CefCookieManager::GetGlobalManager(nullptr);
  ASSERT_NE(store, nullptr);
  // The script's cookies reach the store on their own way: asked until all
  // four are there.
  CefRefPtr<CCookieVisitor> visitor;
  const Pairs expected{{L"lang", L"zh-CN"}, {L"sid", L"s3rv3r"}, {L"theme", L"dark"}};
  ASSERT_TRUE(WaitUntil([&] {
    visitor = new CCookieVisitor();
    if (!store->VisitUrlCookies(url, true, visitor.get())) return false;
    WaitUntil([&] { return Signalled(visitor->Event()); }, 1000);
    return visitor->Cookies() == expected;
  })) << visitor->Cookies().size();

  // Where each lives, as the store keeps it for the page's host.
  class Places : public CefCookieVisitor {
   public:
    bool Visit(const CefCookie& cookie, int, int, bool&) override {
      seen.emplace(cookie.name.ToString(), cookie.domain.ToString(), cookie.path.ToString(), cookie.secure,
                   cookie.httponly);
      return true;
    }
    std::set<std::tuple<std::string, std::string, std::string, bool, bool>> seen;
    IMPLEMENT_REFCOUNTING(Places);
  };
  CefRefPtr<Places> places(new Places());
  ASSERT_TRUE(store->VisitUrlCookies(url, true, places.get()));
  ASSERT_TRUE(WaitUntil([&] { return places->seen.size() == 4; }));
  EXPECT_EQ(places->seen, (std::set<std::tuple<std::string, std::string, std::string, bool, bool>>{
                              {"blank", "127.0.0.1", "/", false, false},
                              {"lang", "127.0.0.1", "/app", false, false},
                              {"sid", "127.0.0.1", "/", true, true},
                              {"theme", "127.0.0.1", "/", false, false}}));

  // Without the ones only the network may see.
  CefRefPtr<CCookieVisitor> forPage(new CCookieVisitor());
  ASSERT_TRUE(store->VisitUrlCookies(url, false, forPage.get()));
  ASSERT_TRUE(WaitUntil([&] { return Signalled(forPage->Event()); }));
  EXPECT_EQ(forPage->Cookies(), (Pairs{{L"lang", L"zh-CN"}, {L"theme", L"dark"}}));
}

TEST_F(CookieVisitorPageTest, AnAddressWithoutCookiesNeverSignals) {
  CefRefPtr<CCookieVisitor> visitor(new CCookieVisitor());
  ASSERT_TRUE(
      CefCookieManager::GetGlobalManager(nullptr)->VisitUrlCookies("https://no-cookies.test/", true, visitor.get()));
  WaitUntil([] { return false; }, 500);
  EXPECT_FALSE(Signalled(visitor->Event()));
  EXPECT_TRUE(visitor->Cookies().empty());
}

}  // namespace
