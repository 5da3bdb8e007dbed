// Requests of a made-up front-end host through the layer's proxy: served by
// a resource manager's providers, fetched from the loopback test server when
// none answers, and other hosts passed through untouched.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "browser_fixture.h"
#include "cef/request/cef_intercept.h"
#include "cef/request/cef_resource_manager.h"
#include "cef/request/cef_stream_resource_handler.h"
#include "cef/cef_task.h"
#include "cef/runtime.h"
#include "support/mapped_library.h"
#include "support/test_server.h"

namespace cef_test {
namespace {

using testing_support::TestServer;

const std::string kFront = "https://front.example.test/";

// A client whose request handler goes to a resource manager, as the
// client's does, and that records what its handlers saw.
class ManagedClient : public RecordingClient {
 public:
  ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback) override {
    EXPECT_TRUE(CefCurrentlyOn(TID_IO));
    {
      std::lock_guard lock(mutex);
      seen.push_back(request->GetMethod().ToString() + " " + request->GetURL().ToString());
    }
    return manager->OnBeforeResourceLoad(browser, frame, request, callback);
  }
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override {
    EXPECT_TRUE(CefCurrentlyOn(TID_IO));
    return manager->GetResourceHandler(browser, frame, request);
  }
  std::vector<std::string> Seen() {
    std::lock_guard lock(mutex);
    return seen;
  }

  CefRefPtr<CefResourceManager> manager{new CefResourceManager()};
  std::mutex mutex;
  std::vector<std::string> seen;
};

// Answers one URL with a page and response headers of its own.
class HeaderProvider : public CefResourceManager::Provider {
 public:
  HeaderProvider(std::string url, std::string body, CefResponse::HeaderMap headers)
      : url_(std::move(url)), body_(std::move(body)), headers_(std::move(headers)) {}
  bool OnRequest(CefResourceManager::RequestPtr request) override {
    if (request->url() != url_) return false;
    request->Continue(new CefStreamResourceHandler(200, "OK", "text/html", headers_,
                                                   CefStreamReader::CreateForData(body_.data(), body_.size())));
    return true;
  }

 private:
  const std::string url_;
  const std::string body_;
  const CefResponse::HeaderMap headers_;
};

// Answers with the request's body and its Cookie header.
class EchoProvider : public CefResourceManager::Provider {
 public:
  bool OnRequest(CefResourceManager::RequestPtr request) override {
    if (request->url() != kFront + "echo") return false;
    CefRefPtr<CefPostData> body = request->request()->GetPostData();
    const std::string text = request->request()->GetMethod().ToString() + "|" + (body ? body->ToBytes() : "") + "|" +
                             request->request()->GetHeaderByName("cookie").ToString();
    request->Continue(
        new CefStreamResourceHandler("text/plain", CefStreamReader::CreateForData(text.data(), text.size())));
    return true;
  }
};

// Answers one URL with a redirect to `target`.
class RedirectHandler : public CefResourceHandler {
 public:
  explicit RedirectHandler(std::string target) : target_(std::move(target)) {}
  bool ProcessRequest(CefRefPtr<CefRequest>, CefRefPtr<CefCallback> callback) override {
    callback->Continue();
    return true;
  }
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& length, CefString& redirectUrl) override {
    response->SetStatus(302);
    length = 0;
    redirectUrl = target_;
  }
  bool ReadResponse(void*, int, int& read, CefRefPtr<CefCallback>) override {
    read = 0;
    return false;
  }

 private:
  const std::string target_;
  IMPLEMENT_REFCOUNTING(RedirectHandler);
};

class RedirectProvider : public CefResourceManager::Provider {
 public:
  RedirectProvider(std::string url, std::string target) : url_(std::move(url)), target_(std::move(target)) {}
  bool OnRequest(CefResourceManager::RequestPtr request) override {
    if (request->url() != url_) return false;
    request->Continue(new RedirectHandler(target_));
    return true;
  }

 private:
  const std::string url_;
  const std::string target_;
};

class ResourceTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    client_ = managed_;
    ASSERT_TRUE(cef_add_intercepted_host("front.example.test"));
  }

  void Serve(const std::string& path, const std::string& body, const std::string& mime = "") {
    managed_->manager->AddContentProvider(
        kFront + path, body, mime.empty() ? CefResourceManager::DefaultMimeTypeResolver(path) : mime, 0, "");
  }

  // The front-end host's upstream becomes the test server.
  void Upstream(const TestServer& server) {
    cef_internal::Runtime::Get()->Proxy()->MapUpstream("front.example.test", 443, "127.0.0.1", server.Port());
  }

  // Loads the URL and waits for its load end.
  CefRefPtr<CefBrowser> Open(const std::string& url) {
    CefRefPtr<CefBrowser> browser = Create(url);
    EXPECT_TRUE(WaitForLoadEnd());
    return browser;
  }

  static std::string SyncXhr(const std::string& method, const std::string& url, const std::string& body = "",
                             const std::string& header = "") {
    return "(function(){var x=new XMLHttpRequest();x.open('" + method + "','" + url + "',false);" + header + "x.send(" +
           (body.empty() ? std::string("null") : "'" + body + "'") + ");return x.status+' '+x.responseText;})()";
  }

  CefRefPtr<ManagedClient> managed_{new ManagedClient()};
};

// A page with a script, an image, a cookie of its own and one set by the
// answer that served it, a synchronous XHR and a POST, then a second page and
// back again: all from the providers, none from a network.
TEST_F(ResourceTest, FrontEndServedEntirelyByProviders) {
  managed_->manager->AddProvider(new EchoProvider(), 10, "echo");
  managed_->manager->AddProvider(
      new HeaderProvider(kFront + "index.html",
                         "<title>front</title><script src='app.js'></script><img id='logo' src='logo.svg'>",
                         {{"Set-Cookie", "served=1; Path=/"}}),
      20, "page");
  Serve("app.js", "document.cookie='page=2; path=/'; window.fromScript='ran';");
  Serve("logo.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='3' height='2'></svg>");
  Serve("data.json", "{\"answer\":42}");
  Serve("second.html", "<title>second</title>");
  CefRefPtr<CefBrowser> browser = Open(kFront + "index.html");
  EXPECT_EQ(client_->lastStatus, 200);
  EXPECT_TRUE(client_->loadErrors.empty());
  EXPECT_EQ(Evaluate(browser, "document.title"), "front");
  EXPECT_EQ(Evaluate(browser, "window.fromScript"), "ran");
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(browser, "document.getElementById('logo').naturalWidth") == "3"; }));
  EXPECT_EQ(Evaluate(browser, SyncXhr("GET", "data.json")), "200 {\"answer\":42}");
  EXPECT_EQ(Evaluate(browser, "document.cookie.split('; ').sort().join(',')"), "page=2,served=1");
  const std::string echo = Evaluate(browser, SyncXhr("POST", "echo", "a=1&b=two"));
  EXPECT_EQ(echo.substr(0, 19), "200 POST|a=1&b=two|");
  EXPECT_NE(echo.find("served=1"), std::string::npos) << echo;
  EXPECT_NE(echo.find("page=2"), std::string::npos) << echo;

  browser->GetMainFrame()->LoadURL(kFront + "second.html");
  ASSERT_TRUE(WaitForLoadEnd(2));
  EXPECT_EQ(Evaluate(browser, "document.title"), "second");
  browser->GoBack();
  ASSERT_TRUE(WaitUntil([&] { return browser->GetMainFrame()->GetURL().ToString() == kFront + "index.html"; }));
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(browser, "document.title") == "front"; }));
  for (const std::string& seen : managed_->Seen()) EXPECT_EQ(seen.find("://front.example.test/"), seen.find("://"));
}

// An intercepted host's certificate is made and given to WebKit by the
// host's first connection, not when the host is named: until a page
// reaches one, the process has not even loaded GnuTLS. A page's first
// requests to a second intercepted host come several at once, each on a
// connection of its own; they all wait for the one allowance and all load.
TEST_F(ResourceTest, AHostsCertificateIsAllowedByItsFirstConnections) {
  const std::string statics = "https://static.example.test/";
  ASSERT_TRUE(cef_add_intercepted_host("static.example.test"));
  EXPECT_FALSE(testing_support::Mapped("libgnutls.so"));
  std::string page = "<title>front</title>";
  for (int i = 0; i < 8; ++i) {
    const std::string name = "s" + std::to_string(i) + ".js";
    managed_->manager->AddContentProvider(statics + name, "window.loaded=(window.loaded||0)+1;",
                                          "application/javascript", 0, "");
    page += "<script async src='" + statics + name + "'></script>";
  }
  Serve("index.html", page, "text/html");
  CefRefPtr<CefBrowser> browser = Open(kFront + "index.html");
  EXPECT_TRUE(client_->loadErrors.empty());
  EXPECT_EQ(Evaluate(browser, "document.title"), "front");
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(browser, "String(window.loaded)") == "8"; }))
      << Evaluate(browser, "String(window.loaded)");
  EXPECT_TRUE(testing_support::Mapped("libgnutls.so"));
}

TEST_F(ResourceTest, HandlerCanCancelARequest) {
  class Refusing : public ManagedClient {
   public:
    ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback) override {
      if (request->GetURL().ToString().find("blocked") != std::string::npos) return RV_CANCEL;
      return ManagedClient::OnBeforeResourceLoad(browser, frame, request, callback);
    }
  };
  managed_ = new Refusing();
  client_ = managed_;
  Serve("index.html", "<title>page</title>");
  Serve("blocked.txt", "never");
  CefRefPtr<CefBrowser> browser = Open(kFront + "index.html");
  EXPECT_EQ(Evaluate(browser,
                     "(function(){var x=new XMLHttpRequest();x.open('GET','blocked.txt',false);"
                     "try{x.send();return 'sent '+x.status;}catch(e){return 'failed';}})()"),
            "failed");
  EXPECT_EQ(Evaluate(browser, SyncXhr("GET", "index.html")), "200 <title>page</title>");
}

// What no provider answers comes from the server, with the page's cookies
// going there and the server's cookies and redirects coming back.
TEST_F(ResourceTest, UnansweredRequestsReachTheServer) {
  TestServer::Options options;
  options.certificate.hosts = {"front.example.test"};
  TestServer server(options);
  ASSERT_TRUE(cef_add_trusted_ca_file(server.CaFile()));
  Upstream(server);
  TestServer::Reply info;
  info.body = "from server";
  info.headers = {{"Set-Cookie", "upstream=yes; Path=/"}};
  server.Set("GET", "/api/info", info);
  TestServer::Reply moved;
  moved.status = 302;
  moved.headers = {{"Location", kFront + "api/info"}};
  server.Set("GET", "/old", moved);
  Serve("index.html", "<title>page</title><script>document.cookie='local=1; path=/';</script>");
  CefRefPtr<CefBrowser> browser = Open(kFront + "index.html");
  EXPECT_EQ(Evaluate(browser, SyncXhr("GET", "api/info")), "200 from server");
  EXPECT_EQ(Evaluate(browser, "document.cookie.split('; ').sort().join(',')"), "local=1,upstream=yes");
  EXPECT_EQ(Evaluate(browser, SyncXhr("GET", "old")), "200 from server");
  const std::vector<TestServer::Request> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/api/info");
  EXPECT_EQ(requests[1].path, "/old");
  EXPECT_EQ(requests[2].path, "/api/info");
  auto cookie = requests[0].headers.find("Cookie");
  ASSERT_NE(cookie, requests[0].headers.end());
  EXPECT_EQ(cookie->second, "local=1");
  EXPECT_NE(requests[2].headers.find("Cookie")->second.find("upstream=yes"), std::string::npos);
  EXPECT_EQ(requests[0].headers.find("Host")->second, "front.example.test");
}

TEST_F(ResourceTest, UntrustedServerCertificateGoesToTheHandler) {
  TestServer::Options options;
  options.certificate.hosts = {"front.example.test"};
  options.certificate.selfSigned = true;
  TestServer server(options);
  Upstream(server);
  server.Set("GET", "/plain", TestServer::Reply{.contentType = "text/html", .body = "<title>upstream</title>"});
  Create(kFront + "plain");
  ASSERT_TRUE(WaitUntil([&] { return !client_->certificateErrors.empty(); }));
  EXPECT_EQ(client_->certificateErrors[0], ERR_CERT_AUTHORITY_INVALID);
  ASSERT_TRUE(WaitUntil([&] { return !client_->loadErrors.empty(); }));
  EXPECT_EQ(client_->loadEnds, 0);
  EXPECT_TRUE(server.Requests().empty());

  // Continuing accepts that certificate of that host for the session.
  client_->continueCertificate = true;
  CefRefPtr<CefBrowser> browser = Create(kFront + "plain");
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(browser, "document.title") == "upstream"; }));
  EXPECT_EQ(client_->certificateErrors.size(), 2u);
  EXPECT_EQ(server.Requests().size(), 1u);
  browser->Reload();
  ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 2; }));
  EXPECT_EQ(client_->certificateErrors.size(), 2u);
}

// Continuing past a certificate error accepts that certificate for the
// server whose error was shown, host and port: the same host on another port
// is asked about again (it used to be let through for every port).
TEST_F(ResourceTest, ContinuingCoversTheHostOnThatPortOnly) {
  TestServer::Options options;
  options.certificate.hosts = {"front.example.test"};
  options.certificate.selfSigned = true;
  TestServer server(options);
  Upstream(server);
  cef_internal::Runtime::Get()->Proxy()->MapUpstream("front.example.test", 8443, "127.0.0.1", server.Port());
  server.Set("GET", "/plain", TestServer::Reply{.contentType = "text/html", .body = "<title>upstream</title>"});
  client_->continueCertificate = true;
  CefRefPtr<CefBrowser> browser = Create(kFront + "plain");
  auto seen = [&] {
    std::string text;
    for (const auto& request : server.Requests()) text += request.path + " ";
    for (const auto& error : client_->loadErrors) text += "error:" + error.url + " ";
    return text + std::to_string(client_->certificateErrors.size()) + " asked";
  };
  ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; })) << seen();
  EXPECT_EQ(client_->certificateErrors.size(), 1u);

  browser->GetMainFrame()->LoadURL("https://front.example.test:8443/plain");
  ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 2; })) << seen();
  EXPECT_EQ(client_->certificateErrors.size(), 2u);

  // Each port's acceptance holds for the session.
  browser->GetMainFrame()->LoadURL(kFront + "plain?again");
  ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 3; })) << seen();
  browser->GetMainFrame()->LoadURL("https://front.example.test:8443/plain?again");
  ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 4; })) << seen();
  EXPECT_EQ(client_->certificateErrors.size(), 2u);
}

// A handler's answer goes into the browser's head as it is: a line break in
// a header or in a redirect's target would add lines of its own (here a
// cookie). Such an answer is refused with 500; a plain redirect still works.
TEST_F(ResourceTest, HandlerAnswersThatBreakTheirLinesAreRefused) {
  managed_->manager->AddProvider(
      new HeaderProvider(kFront + "split-header", "body", {{"X-A", "a\r\nSet-Cookie: injected=1; Path=/"}}), 10, "");
  managed_->manager->AddProvider(
      new RedirectProvider(kFront + "split-redirect", kFront + "data.txt\r\nSet-Cookie: injected=2; Path=/"), 10, "");
  managed_->manager->AddProvider(new RedirectProvider(kFront + "redirect", kFront + "data.txt"), 10, "");
  Serve("index.html", "<title>page</title>");
  Serve("data.txt", "data");
  CefRefPtr<CefBrowser> browser = Open(kFront + "index.html");
  const struct {
    const char* path;
    const char* answer;
  } cases[] = {
      {"split-header", "500 "},
      {"split-redirect", "500 "},
      {"redirect", "200 data"},
  };
  for (const auto& c : cases) EXPECT_EQ(Evaluate(browser, SyncXhr("GET", c.path)), c.answer) << c.path;
  EXPECT_EQ(Evaluate(browser, "document.cookie"), "");
}

// Another host goes through a tunnel: WebKit checks its certificate itself
// and the handlers never see its requests.
TEST_F(ResourceTest, OtherHostsPassUntouched) {
  TestServer::Options options;
  options.certificate.hosts = {"other.example.test"};
  TestServer server(options);
  ASSERT_TRUE(cef_add_trusted_ca_file(server.CaFile()));
  cef_internal::Runtime::Get()->Proxy()->MapUpstream("other.example.test", 443, "127.0.0.1", server.Port());
  server.Set("GET", "/", TestServer::Reply{.contentType = "text/html", .body = "<title>other</title>"});
  CefRefPtr<CefBrowser> browser = Open("https://other.example.test/");
  EXPECT_EQ(Evaluate(browser, "document.title"), "other");
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(managed_->Seen().empty());
}

// A local host: what the handlers answer is served as the front end's is,
// and what they leave is a "not found" made by the layer as a document of no
// origin, in which no script runs; nothing ever reaches the host's server.
TEST_F(ResourceTest, ALocalHostIsAnsweredByTheHandlersOrNotFoundButNeverFetched) {
  const std::string local = "https://local.example.test/";
  TestServer::Options options;
  options.certificate.hosts = {"local.example.test"};
  TestServer server(options);
  ASSERT_TRUE(cef_add_trusted_ca_file(server.CaFile()));
  cef_internal::Runtime::Get()->Proxy()->MapUpstream("local.example.test", 443, "127.0.0.1", server.Port());
  server.Set("GET", "/missing", TestServer::Reply{.contentType = "text/html", .body = "<title>server</title>"});
  ASSERT_TRUE(cef_add_local_host("LOCAL.example.test"));
  managed_->manager->AddContentProvider(local + "page", "<title>made here</title>", "text/html", 0, "");

  CefRefPtr<CefBrowser> page = Open(local + "page");
  EXPECT_EQ(Evaluate(page, "document.title + ' ' + self.origin"), "made here https://local.example.test");
  EXPECT_EQ(Evaluate(page, SyncXhr("GET", "missing?q=1")).substr(0, 4), "404 ");

  const int loads = client_->loadEnds;
  CefRefPtr<CefBrowser> missing = Create(local + "missing");
  ASSERT_TRUE(WaitForLoadEnd(loads + 1));
  EXPECT_EQ(client_->lastStatus, 404);
  EXPECT_EQ(Evaluate(missing, "'script ran'"), "");
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(managed_->Seen().size(), 3u);
}

TEST_F(ResourceTest, RangeRequestsGetTheirBytes) {
  Serve("index.html", "<title>page</title>");
  Serve("digits.txt", "0123456789");
  CefRefPtr<CefBrowser> browser = Open(kFront + "index.html");
  const struct {
    std::string range;
    std::string answer;
  } cases[] = {
      {"bytes=3-6", "206 3456"},    {"bytes=7-", "206 789"}, {"bytes=-2", "206 89"},
      {"bytes=5-100", "206 56789"}, {"bytes=20-", "416 "},   {"items=1-2", "200 0123456789"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(Evaluate(browser, SyncXhr("GET", "digits.txt", "", "x.setRequestHeader('Range','" + test.range + "');")),
              test.answer)
        << test.range;
  }
  EXPECT_EQ(Evaluate(browser,
                     "(function(){var x=new XMLHttpRequest();x.open('GET','digits.txt',false);"
                     "x.setRequestHeader('Range','bytes=3-6');x.send();"
                     "return x.getResponseHeader('Content-Range');})()"),
            "bytes 3-6/10");
}

int ConnectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

size_t ThreadCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

std::string Exchange(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return "no connection";
  }
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(got));
  close(fd);
  return answer;
}

TEST_F(ResourceTest, ProxyRefusesConnectionsWithoutItsCredentials) {
  const int port = cef_internal::Runtime::Get()->Proxy()->Port();
  const std::string cases[] = {
      "CONNECT front.example.test:443 HTTP/1.1\r\nHost: front.example.test:443\r\n\r\n",
      "CONNECT other.example.test:443 HTTP/1.1\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n",
      // A plain request is challenged once on its connection, then closed.
      "GET http://front.example.test/ HTTP/1.1\r\nHost: front.example.test\r\n\r\n"
      "GET http://front.example.test/ HTTP/1.1\r\nHost: front.example.test\r\n\r\n",
      "GET http://front.example.test/ HTTP/1.1\r\nProxy-Authorization: Bearer x\r\n\r\n"
      "GET http://front.example.test/ HTTP/1.1\r\nProxy-Authorization: Bearer x\r\n\r\n",
  };
  for (const std::string& request : cases) {
    const std::string answer = Exchange(port, request);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 407") << request;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos);
  }
  EXPECT_TRUE(managed_->Seen().empty());
}

// Every local account can connect to the proxy's port. Hundreds of silent
// connections and a flood of strangers used to take a thread each for as
// long as they liked; now they wait on the IO thread under a cap, and the
// browser's own page loads and requests still answer at once.
TEST_F(ResourceTest, StrangersOnTheProxyPortLeaveThePagesAnswering) {
  using namespace std::chrono_literals;
  cef_internal::FrontEndProxy* proxy = cef_internal::Runtime::Get()->Proxy();
  const cef_internal::FrontEndProxy::Limits saved = proxy->CurrentLimits();
  cef_internal::FrontEndProxy::Limits limits = saved;
  limits.maxUnauthenticated = 32;
  limits.maxWorkers = 16;
  proxy->SetLimits(limits);
  Serve("index.html", "<title>page</title>");
  Serve("second.html", "<title>second</title>");
  Serve("data.txt", "data");
  CefRefPtr<CefBrowser> browser = Open(kFront + "index.html");
  const size_t before = ThreadCount();

  std::vector<int> silent;
  for (int i = 0; i < 300; ++i) silent.push_back(ConnectTo(proxy->Port()));
  std::atomic<bool> flooding{true};
  std::atomic<int> flooded{0};
  std::thread flood([&] {
    const std::string stranger = "CONNECT front.example.test:443 HTTP/1.1\r\nHost: front.example.test\r\n\r\n";
    while (flooding) {
      const int fd = ConnectTo(proxy->Port());
      if (fd < 0) continue;
      if (++flooded % 2) send(fd, stranger.data(), stranger.size(), MSG_NOSIGNAL);
      close(fd);
      std::this_thread::sleep_for(200us);
    }
  });
  // The page loads once the flood is under way, however slowly a busy
  // machine gets it going.
  for (int waited = 0; flooded <= 100 && waited < 30000; waited += 10) std::this_thread::sleep_for(10ms);

  auto start = std::chrono::steady_clock::now();
  browser->GetMainFrame()->LoadURL(kFront + "second.html");
  const bool loaded = WaitForLoadEnd(2);
  const auto pageLoad = std::chrono::steady_clock::now() - start;
  start = std::chrono::steady_clock::now();
  const std::string answer = Evaluate(browser, SyncXhr("GET", "data.txt?fresh"));
  const auto request = std::chrono::steady_clock::now() - start;
  const size_t during = ThreadCount();
  flooding = false;
  flood.join();
  size_t held = 0;
  for (int fd : silent) {
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, 0) == 0) ++held;
    close(fd);
  }
  proxy->SetLimits(saved);

  EXPECT_TRUE(loaded);
  EXPECT_EQ(Evaluate(browser, "document.title"), "second");
  EXPECT_EQ(answer, "200 data");
  EXPECT_LT(pageLoad, 1s);
  EXPECT_LT(request, 1s);
  EXPECT_GT(flooded, 100);
  // Only the newest strangers up to the cap are held, and the threads grew
  // by no more than the flood's and the worker pool.
  EXPECT_LE(held, limits.maxUnauthenticated);
  EXPECT_LE(during, before + 1 + limits.maxWorkers);
}

// A plain-http front end on a name that is not loopback (mapped to the
// loopback server) loads its page and what the page asks for: its first
// request used to reach the server as "GET /".
TEST_F(ResourceTest, APlainHttpFrontEndOnANamedHostLoadsItsPath) {
  TestServer server(TestServer::Options{.scheme = TestServer::Scheme::Http});
  ASSERT_TRUE(cef_add_intercepted_host("plain.example.test"));
  cef_internal::Runtime::Get()->Proxy()->MapUpstream("plain.example.test", 8080, "127.0.0.1", server.Port());
  server.Set("GET", "/sub/index.html", TestServer::Reply{.contentType = "text/html", .body = "<title>plain</title>"});
  server.Set("GET", "/sub/data.txt", TestServer::Reply{.body = "data"});
  CefRefPtr<CefBrowser> browser = Open("http://plain.example.test:8080/sub/index.html");
  EXPECT_EQ(Evaluate(browser, "document.title"), "plain");
  EXPECT_EQ(Evaluate(browser, SyncXhr("GET", "data.txt")), "200 data");
  const std::vector<TestServer::Request> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/sub/index.html");
  EXPECT_EQ(requests[0].headers.find("Host")->second, "plain.example.test:8080");
  EXPECT_EQ(requests[1].path, "/sub/data.txt");
}

}  // namespace
}  // namespace cef_test
