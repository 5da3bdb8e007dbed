// The front-end proxy against its own clients, on a task thread of the test
// and without a browser: every local account can connect to its port, so
// what a client without the credentials (or a slow, silent or lost peer)
// can hold is bounded in time and number, a stop ends every wait, and
// neither the client's lines nor the server's answers can add lines or
// answers of their own.
#include "cef/proxy/front_end_proxy.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/test_server.h"

namespace {

// Name lookups of this process come here first. Names under "hang.invalid"
// stand for a resolver that never answers: the lookup waits until the test
// releases it (and then fails); no lookup leaves the machine.
std::mutex g_hangMutex;
std::condition_variable g_hangReleased;
int g_hung = 0;
bool g_released = false;

bool Hangs(const char* name) {
  constexpr std::string_view kSuffix = "hang.invalid";
  const std::string_view text(name);
  return text.size() >= kSuffix.size() && text.substr(text.size() - kSuffix.size()) == kSuffix;
}

int HungLookups() {
  std::lock_guard lock(g_hangMutex);
  return g_hung;
}

void ReleaseHungLookups() {
  std::lock_guard lock(g_hangMutex);
  g_released = true;
  g_hangReleased.notify_all();
}

// Names under "loopback.test" stand for names that resolve to a loopback
// address of this machine.
bool ResolvesToLoopback(const char* name) {
  constexpr std::string_view kSuffix = "loopback.test";
  const std::string_view text(name);
  return text.size() >= kSuffix.size() && text.substr(text.size() - kSuffix.size()) == kSuffix;
}

}  // namespace

extern "C" int getaddrinfo(const char* name, const char* service, const struct addrinfo* hints,
                           struct addrinfo** found) {
  using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
  if (name && ResolvesToLoopback(name)) {
    if (hints && (hints->ai_flags & AI_NUMERICHOST)) return EAI_NONAME;
    return real("127.0.0.2", service, hints, found);
  }
  if (name && Hangs(name)) {
    std::unique_lock lock(g_hangMutex);
    ++g_hung;
    g_hangReleased.wait(lock, [] { return g_released; });
    return EAI_NONAME;
  }
  return real(name, service, hints, found);
}

namespace cef_internal {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::TestServer;

int Connect(int port) {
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

void Send(int fd, const std::string& bytes) { send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

// Reads until `needle` arrived (empty: until the end), the peer closed or
// `timeout` passed. `closed` tells whether the peer closed.
std::string Receive(int fd, std::chrono::milliseconds timeout, const std::string& needle = "", bool* closed = nullptr) {
  std::string text;
  if (closed) *closed = false;
  const Clock::time_point deadline = Clock::now() + timeout;
  while (needle.empty() || text.find(needle) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      if (closed) *closed = true;
      break;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

// Whether the proxy ended the connection within `timeout`; any answer bytes
// before the end do not count.
bool ClosedWithin(int fd, std::chrono::milliseconds timeout) {
  bool closed = false;
  Receive(fd, timeout, "", &closed);
  return closed;
}

// True while the connection is open and quiet.
bool StillOpen(int fd) {
  pollfd watch{fd, POLLIN, 0};
  return poll(&watch, 1, 0) == 0;
}

size_t ThreadCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

class FrontEndProxyTest : public testing::Test {
 protected:
  void SetUp() override { StartProxy(); }
  void StartProxy() {
    proxy_ = FrontEndProxy::Start(io_);
    ASSERT_TRUE(proxy_);
    // "http://user:password@127.0.0.1:port"
    const std::string uri = proxy_->ProxyUri();
    const std::string credentials = uri.substr(7, uri.find('@') - 7);
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(credentials.data()), credentials.size());
    authorization_ = std::string("Proxy-Authorization: Basic ") + encoded + "\r\n";
    g_free(encoded);
  }
  void TearDown() override {
    proxy_.reset();
    for (int fd : fds_) close(fd);
  }

  // Short deadlines, so that each wait's end shows within the test.
  static FrontEndProxy::Limits ShortLimits() {
    FrontEndProxy::Limits limits;
    limits.loginTimeout = 300ms;
    limits.headTimeout = 300ms;
    limits.idleTimeout = 300ms;
    limits.tunnelIdleTimeout = 300ms;
    limits.connectTimeout = 300ms;
    return limits;
  }

  int Open() {
    const int fd = Connect(proxy_->Port());
    if (fd >= 0) fds_.push_back(fd);
    return fd;
  }
  std::string Get(const std::string& url, const std::string& extra = "") const {
    return "GET " + url + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + authorization_ + extra + "\r\n";
  }

  TaskThread io_{"proxy-test-io"};
  std::unique_ptr<FrontEndProxy> proxy_;
  std::string authorization_;
  std::vector<int> fds_;
};

// Every wait of a connection ends: the first head of a client without the
// credentials within a total deadline (trickling bytes does not extend it),
// a later head within its own, a kept-alive connection and a tunnel when idle.
// Each of these used to hold a thread for as long as the peer liked.
TEST_F(FrontEndProxyTest, EveryWaitEndsAtItsDeadline) {
  proxy_->SetLimits(ShortLimits());
  TestServer server(TestServer::Options{.scheme = TestServer::Scheme::Http});
  server.Set("GET", "/page", TestServer::Reply{.body = "page"});
  const std::string page = server.Url("/page");
  const struct {
    const char* name;
    std::string sent;       // before the wait
    std::string answerEnd;  // what the answer to it ends with
    std::string trickle;    // sent a byte at a time during the wait
  } cases[] = {
      {"silent stranger", "", "", ""},
      {"trickling stranger", "", "", "GET http://127.0.0.1/ HTTP/1.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
      {"idle after a request", Get(page), "page", ""},
      {"trickling second head", Get(page), "page", "GET " + page + " HTTP/1.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaa"},
      {"idle tunnel", "CONNECT 127.0.0.1:" + std::to_string(server.Port()) + " HTTP/1.1\r\n" + authorization_ + "\r\n",
       "established\r\n\r\n", ""},
  };
  for (const auto& c : cases) {
    const int fd = Open();
    ASSERT_GE(fd, 0) << c.name;
    if (!c.sent.empty()) {
      Send(fd, c.sent);
      const std::string answer = Receive(fd, 5s, c.answerEnd);
      ASSERT_NE(answer.find(c.answerEnd), std::string::npos) << c.name << ": " << answer;
    }
    const Clock::time_point start = Clock::now();
    bool closed = false;
    for (size_t i = 0; !closed && Clock::now() - start < 8s; ++i) {
      if (i < c.trickle.size()) Send(fd, c.trickle.substr(i, 1));
      closed = ClosedWithin(fd, 50ms);
    }
    EXPECT_TRUE(closed) << c.name;
  }
}

// Connections without the credentials are capped: past the cap the oldest
// of them gives way at once (a new one may be our browser's), and past the
// cap on all connections a new one is closed at once. Neither waits for a
// deadline.
TEST_F(FrontEndProxyTest, ConnectionsPastTheCapsCloseAtOnce) {
  FrontEndProxy::Limits limits;
  limits.loginTimeout = 60s;
  limits.maxUnauthenticated = 8;
  limits.maxConnections = 12;
  proxy_->SetLimits(limits);
  std::vector<int> strangers;
  for (int i = 0; i < 12; ++i) strangers.push_back(Open());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ClosedWithin(strangers[i], 3s)) << "stranger " << i;
  for (int i = 4; i < 12; ++i) EXPECT_TRUE(StillOpen(strangers[i])) << "stranger " << i;

  // A connection with the credentials still gets through (it takes the
  // place of the oldest stranger), and is answered.
  TestServer server(TestServer::Options{.scheme = TestServer::Scheme::Http});
  server.Set("GET", "/page", TestServer::Reply{.body = "page"});
  const int browser = Open();
  Send(browser, Get(server.Url("/page")));
  EXPECT_NE(Receive(browser, 5s, "page").find("200 OK"), std::string::npos);
  EXPECT_TRUE(ClosedWithin(strangers[4], 3s));

  // The browser no longer counts as a stranger: one more fits the cap.
  strangers.push_back(Open());
  std::this_thread::sleep_for(300ms);
  for (size_t i = 5; i < strangers.size(); ++i) EXPECT_TRUE(StillOpen(strangers[i])) << "stranger " << i;

  // 8 strangers and the browser are open; the cap on all is 9.
  limits.maxConnections = 9;
  proxy_->SetLimits(limits);
  EXPECT_TRUE(ClosedWithin(Open(), 3s));
  for (size_t i = 5; i < strangers.size(); ++i) EXPECT_TRUE(StillOpen(strangers[i])) << "stranger " << i;
  EXPECT_TRUE(StillOpen(browser));
}

// Hundreds of silent connections and a flood of strangers cost no thread:
// they wait on the IO thread, and a request with the credentials is still
// answered at once.
TEST_F(FrontEndProxyTest, StrangersCostNoThreads) {
  FrontEndProxy::Limits limits;
  limits.maxWorkers = 4;
  proxy_->SetLimits(limits);
  TestServer server(TestServer::Options{.scheme = TestServer::Scheme::Http});
  server.Set("GET", "/page", TestServer::Reply{.body = "page"});
  // A first request, so that the threads every request needs (the server's,
  // a worker) are there before counting.
  const int first = Open();
  Send(first, Get(server.Url("/page")));
  ASSERT_NE(Receive(first, 5s, "page").find("200 OK"), std::string::npos);
  const size_t before = ThreadCount();
  for (int i = 0; i < 300; ++i) Open();
  std::atomic<bool> flooding{true};
  std::atomic<int> flooded{0};
  std::thread flood([&] {
    while (flooding) {
      const int fd = Connect(proxy_->Port());
      if (fd < 0) continue;
      Send(fd, "GET http://127.0.0.1/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      close(fd);
      ++flooded;
      std::this_thread::sleep_for(200us);
    }
  });
  std::this_thread::sleep_for(200ms);
  // Timed from the connect: a queue of strangers must not delay it either.
  const Clock::time_point start = Clock::now();
  const int browser = Open();
  Send(browser, Get(server.Url("/page")));
  const std::string answer = Receive(browser, 5s, "page");
  const auto took = Clock::now() - start;
  const size_t during = ThreadCount();
  flooding = false;
  flood.join();
  EXPECT_NE(answer.find("200 OK"), std::string::npos) << answer;
  EXPECT_LT(took, 1s);
  EXPECT_GT(flooded, 100);
  // The flood's thread and the workers, never one per connection.
  EXPECT_LE(during, before + 1 + limits.maxWorkers);
  EXPECT_LE(ThreadCount(), before + limits.maxWorkers);
}

// A listening socket whose accept queue is full drops every SYN, as a host
// that never answers does, without leaving the loopback interface. Returns
// its port; `held` keeps the sockets that fill the queue.
int UnansweringPort(std::vector<int>& held) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 0) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    return -1;
  }
  held.push_back(listener);
  // Connects until one stays unanswered: that one proves the queue full.
  for (int i = 0; i < 8; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    held.push_back(fd);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) continue;
    pollfd watch{fd, POLLOUT, 0};
    if (poll(&watch, 1, 300) == 0) return ntohs(address.sin_port);
  }
  return -1;
}

// A CONNECT whose upstream never answers (a server that drops the SYNs, a
// name lookup that hangs) ends at its connect deadline with 502, and a stop
// of the proxy ends it at once: the lookup and the connect blocked with no
// deadline, and the stop waited for them (two minutes).
TEST_F(FrontEndProxyTest, ConnectToAnUnansweringUpstreamEndsAtItsDeadlineOrTheStop) {
  std::vector<int> held;
  const int port = UnansweringPort(held);
  ASSERT_GT(port, 0);
  const struct {
    const char* name;
    std::string authority;
  } cases[] = {
      {"server dropping SYNs", "127.0.0.1:" + std::to_string(port)},
      {"hanging name lookup", "upstream.hang.invalid:443"},
  };
  // Each wait that ended at its deadline is recorded as a time-out.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!proxy_) StartProxy();
    const std::string request = "CONNECT " + c.authority + " HTTP/1.1\r\n" + authorization_ + "\r\n";
    FrontEndProxy::Limits limits;
    limits.connectTimeout = 300ms;
    proxy_->SetLimits(limits);
    const int early = Open();
    Send(early, request);
    EXPECT_EQ(Receive(early, 5s, "\r\n\r\n").substr(0, 12), "HTTP/1.1 502");
    EXPECT_EQ(proxy_->Failures().Take(c.authority, 0), UpstreamFailure::kTimedOut);

    limits.connectTimeout = 60s;
    proxy_->SetLimits(limits);
    const int client = Open();
    Send(client, request);
    EXPECT_EQ(Receive(client, 700ms), "");  // still connecting
    const Clock::time_point start = Clock::now();
    proxy_.reset();
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_TRUE(ClosedWithin(client, 1s));
  }
  EXPECT_EQ(HungLookups(), 2);
  ReleaseHungLookups();
  for (int fd : held) close(fd);
}

// What the proxy could not reach is recorded with its cause, before the
// browser hears of the failure (a refused tunnel, or a connection closed
// without an answer): the browser side names the cause from it. Names under
// .invalid never resolve; "refused.invalid" is led to a closed loopback port.
TEST_F(FrontEndProxyTest, AServerThatCannotBeReachedIsRecordedWithItsCause) {
  const int closed = TestServer(TestServer::Options{.scheme = TestServer::Scheme::Http}).Port();
  proxy_->MapUpstream("refused.invalid", 80, "127.0.0.1", closed);
  proxy_->MapUpstream("refused.invalid", 443, "127.0.0.1", closed);
  const struct {
    const char* name;
    std::string request;
    std::string server;
    UpstreamFailure cause;
    std::string answer;  // the start of what the browser gets before the end
  } cases[] = {
      {"tunnel to an unknown name", "CONNECT unknown.invalid:443 HTTP/1.1\r\n", "unknown.invalid:443",
       UpstreamFailure::kNameNotResolved, "HTTP/1.1 502"},
      {"tunnel to a closed port", "CONNECT refused.invalid:443 HTTP/1.1\r\n", "refused.invalid:443",
       UpstreamFailure::kRefused, "HTTP/1.1 502"},
      {"request to an unknown name", "GET http://Unknown.invalid/ HTTP/1.1\r\nHost: unknown.invalid\r\n",
       "unknown.invalid:80", UpstreamFailure::kNameNotResolved, ""},
      {"request in origin form to a closed port", "GET / HTTP/1.1\r\nHost: refused.invalid\r\n", "refused.invalid:80",
       UpstreamFailure::kRefused, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t mark = proxy_->Failures().Mark();
    const int fd = Open();
    Send(fd, c.request + authorization_ + "\r\n");
    bool ended = false;
    const std::string answer = Receive(fd, 10s, "", &ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(answer.substr(0, c.answer.size()), c.answer);
    EXPECT_EQ(proxy_->Failures().Take(c.server, mark), c.cause);
  }
}

// WebKit's network library sends a plain-http request to the proxy with its
// path only and the server in Host; the proxy takes it as the whole address.
// A Host that is no server's name and port is refused.
TEST_F(FrontEndProxyTest, APlainRequestInOriginFormGoesToTheServerInHost) {
  TestServer server(TestServer::Options{.scheme = TestServer::Scheme::Http});
  server.Set("GET", "/page", TestServer::Reply{.body = "page"});
  const std::string authority = "127.0.0.1:" + std::to_string(server.Port());
  const struct {
    std::string host;
    std::string answer;
  } cases[] = {
      {authority, "HTTP/1.1 200"},
      {authority + "/elsewhere", "HTTP/1.1 400"},
      {"user@" + authority, "HTTP/1.1 400"},
      {"", "HTTP/1.1 400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    const int fd = Open();
    Send(fd, "GET /page HTTP/1.1\r\n" + (c.host.empty() ? "" : "Host: " + c.host + "\r\n") + authorization_ + "\r\n");
    EXPECT_EQ(Receive(fd, 5s, "\r\n").substr(0, 12), c.answer);
  }
  EXPECT_EQ(server.Requests().size(), 1u);
}

// A plain-http front end on a name (mapped to the loopback server here) gets
// its page's path in either form of request. WebKit's network library sends
// its first plain request without the credentials and, after the challenge,
// again with the proxy's own address in place of the page's: the server got
// "GET /" and the page never loaded. The retry on the challenged connection
// now stands for the challenged request; nothing else that names the proxy
// itself goes anywhere.
TEST_F(FrontEndProxyTest, APlainRequestOnANamedHostReachesItsPath) {
  TestServer server(TestServer::Options{.scheme = TestServer::Scheme::Http});
  server.Set("GET", "/sub/index.html", TestServer::Reply{});
  proxy_->MapUpstream("plain.example.test", 8080, "127.0.0.1", server.Port());
  const std::string host = "Host: plain.example.test:8080\r\n";
  const std::string absolute = "GET http://plain.example.test:8080/sub/index.html HTTP/1.1\r\n" + host;
  const std::string originForm = "GET /sub/index.html HTTP/1.1\r\n" + host;
  const std::string port = std::to_string(proxy_->Port());
  const std::string retryPrefix = "GET http://127.0.0.1:" + port;
  const std::string retry = retryPrefix + "/ HTTP/1.1\r\n";
  struct Step {
    std::string request;
    std::string answer;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool reached;  // the server got the page's path
    bool open;     // the connection stays open afterwards
  } cases[] = {
      {"absolute address", {{absolute + authorization_, "HTTP/1.1 200"}}, true, true},
      {"origin form", {{originForm + authorization_, "HTTP/1.1 200"}}, true, true},
      {"challenged absolute address, then its retry",
       {{absolute, "HTTP/1.1 407"}, {retry + host + authorization_, "HTTP/1.1 200"}},
       true,
       true},
      {"challenged origin form, then its retry",
       {{originForm, "HTTP/1.1 407"}, {retry + host + authorization_, "HTTP/1.1 200"}},
       true,
       true},
      {"a retry for another server",
       {{absolute, "HTTP/1.1 407"}, {retry + "Host: other.example.test\r\n" + authorization_, "HTTP/1.1 400"}},
       false,
       false},
      {"the proxy's own address, unchallenged", {{retry + host + authorization_, "HTTP/1.1 400"}}, false, false},
      {"a second request without the credentials",
       {{absolute, "HTTP/1.1 407"}, {absolute, "HTTP/1.1 407"}},
       false,
       false},
      {"a challenged request with a body",
       {{"POST /sub/index.html HTTP/1.1\r\n" + host + "Content-Length: 3\r\n\r\nabc", "HTTP/1.1 407"}},
       false,
       false},
      {"a retry naming the challenged path",
       {{absolute, "HTTP/1.1 407"},
        {retryPrefix + "/sub/index.html HTTP/1.1\r\n" + host + authorization_, "HTTP/1.1 200"}},
       true,
       true},
      // Only the challenged request again goes out under its address.
      {"a retry with a body",
       {{absolute, "HTTP/1.1 407"},
        {"POST http://127.0.0.1:" + port + "/ HTTP/1.1\r\n" + host + authorization_ + "Content-Length: 3\r\n\r\nabc",
         "HTTP/1.1 400"}},
       false,
       false},
      {"a retry with a chunked body",
       {{absolute, "HTTP/1.1 407"},
        {retry + host + authorization_ + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", "HTTP/1.1 400"}},
       false,
       false},
      {"a retry of another method",
       {{absolute, "HTTP/1.1 407"},
        {"DELETE http://127.0.0.1:" + port + "/ HTTP/1.1\r\n" + host + authorization_, "HTTP/1.1 400"}},
       false,
       false},
      {"a retry of another path",
       {{absolute, "HTTP/1.1 407"}, {retryPrefix + "/admin HTTP/1.1\r\n" + host + authorization_, "HTTP/1.1 400"}},
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = server.Requests().size();
    const int fd = Open();
    for (const Step& step : c.steps) {
      Send(fd, step.request.find("\r\n\r\n") == std::string::npos ? step.request + "\r\n" : step.request);
      EXPECT_EQ(Receive(fd, 5s, "\r\n\r\n").substr(0, 12), step.answer);
    }
    const std::vector<TestServer::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), before + (c.reached ? 1 : 0));
    if (c.reached) {
      EXPECT_EQ(requests.back().path, "/sub/index.html");
      EXPECT_EQ(requests.back().headers.find("Host")->second, "plain.example.test:8080");
    }
    if (c.open) {
      EXPECT_TRUE(StillOpen(fd));
    } else {
      EXPECT_TRUE(ClosedWithin(fd, 5s));
    }
  }
}

// The proxy never fetches from itself, however its address is written: a
// loopback or unspecified address in any form the resolver reads, IPv4
// mapped into IPv6, or a name that resolves to loopback, at the proxy's port.
// Another port of this machine is a server like any other.
TEST_F(FrontEndProxyTest, NoFormOfItsOwnAddressMakesTheProxyFetchFromItself) {
  TestServer server(TestServer::Options{.scheme = TestServer::Scheme::Http});
  server.Set("GET", "/", TestServer::Reply{.body = "server"});
  const std::string port = std::to_string(proxy_->Port());
  for (const std::string host :
       {"127.0.0.1", "127.1", "127.9.9.9", "0.0.0.0", "0", "0x7f000001", "2130706433", "0177.0.0.1", "0x7f.1",
        "localhost", "LocalHost", "[::1]", "[::]", "[::ffff:127.0.0.1]", "[::ffff:7f00:1]", "[::ffff:0.0.0.0]",
        "[0:0:0:0:0:0:0:1]", "front.loopback.test"}) {
    SCOPED_TRACE(host);
    const struct {
      const char* form;
      std::string request;
    } forms[] = {
        {"absolute", "GET http://" + host + ":" + port + "/ HTTP/1.1\r\nHost: " + host + ":" + port + "\r\n"},
        {"origin form", "GET / HTTP/1.1\r\nHost: " + host + ":" + port + "\r\n"},
        {"tunnel", "CONNECT " + host + ":" + port + " HTTP/1.1\r\nHost: " + host + ":" + port + "\r\n"},
    };
    for (const auto& f : forms) {
      SCOPED_TRACE(f.form);
      const int fd = Open();
      Send(fd, f.request + authorization_ + "\r\n");
      EXPECT_EQ(Receive(fd, 5s, "\r\n").substr(0, 12), "HTTP/1.1 400");
    }
  }
  // The loopback server, on its own port, is reached.
  const int fd = Open();
  Send(fd, Get("http://127.0.0.1:" + std::to_string(server.Port()) + "/"));
  EXPECT_EQ(Receive(fd, 5s, "\r\n").substr(0, 12), "HTTP/1.1 200");
}

// With no file handle left, accept fails while the listener stays readable:
// the IO thread spun at full speed. It now rests and takes the connection
// once handles are free again.
TEST_F(FrontEndProxyTest, OutOfFileHandlesTheListenerRests) {
  FrontEndProxy::Limits limits;
  limits.loginTimeout = 60s;
  limits.maxUnauthenticated = 1000;
  limits.maxConnections = 1000;
  limits.acceptPause = 100ms;
  proxy_->SetLimits(limits);
  std::promise<clockid_t> ioClock;
  io_.Post([&] {
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
    ioClock.set_value(clock);
  });
  const clockid_t clock = ioClock.get_future().get();
  auto ioCpu = [clock] {
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  };

  // Made before the handles run out; connected after.
  const int last = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(last, 0);
  size_t open = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++open;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = open + 12;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> clients;
  for (;;) {
    const int fd = Connect(proxy_->Port());
    if (fd < 0) break;
    clients.push_back(fd);
    std::this_thread::sleep_for(10ms);  // the proxy takes its handle
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(proxy_->Port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(last, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  Send(last, "GET http://127.0.0.1/ HTTP/1.1\r\n\r\n");
  std::this_thread::sleep_for(200ms);
  const auto before = ioCpu();
  std::this_thread::sleep_for(1s);
  const auto spent = ioCpu() - before;
  const std::string unanswered = Receive(last, 100ms);

  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  for (int fd : clients) close(fd);
  ASSERT_TRUE(connected);
  EXPECT_FALSE(clients.empty());
  EXPECT_EQ(unanswered, "");
  EXPECT_LT(spent, 300ms);
  EXPECT_EQ(Receive(last, 5s, "\r\n\r\n").substr(0, 12), "HTTP/1.1 407");
  close(last);
}

// A request's header lines go upstream as they came, so one that readers
// split differently is refused (400) before anything reaches the server.
TEST_F(FrontEndProxyTest, RefusesHeaderLinesReadersSplitDifferently) {
  TestServer server(TestServer::Options{.scheme = TestServer::Scheme::Http});
  server.Set("GET", "/page", TestServer::Reply{.body = "page"});
  const std::string cases[] = {
      "X-A: a\rX-Injected: 1\r\n", "X-A: a\nX-Injected: 1\r\n", std::string("X-A: a\0b\r\n", 10), "X-A : 1\r\n",
      "X-A: 1\r\n folded\r\n",
  };
  for (const std::string& extra : cases) {
    const int fd = Open();
    Send(fd, Get(server.Url("/page"), extra));
    bool closed = false;
    const std::string answer = Receive(fd, 5s, "", &closed);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << extra;
    EXPECT_TRUE(closed) << extra;
  }
  EXPECT_TRUE(server.Requests().empty());
}

// A loopback server that answers every request with the same bytes and
// closes.
class RawServer {
 public:
  explicit RawServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 8);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        Receive(fd, 2s, "\r\n\r\n");
        Send(fd, answer_);
        close(fd);
      }
    });
  }
  ~RawServer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  int Port() const { return port_; }

 private:
  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// The proxy announced the first of two lengths while libcurl read the last:
// the bytes after the first length reached the browser as a forged answer to
// its next request. A head whose lengths differ gets no answer at all, a body
// that falls short of its length ends the connection, and agreeing lengths
// pass.
TEST_F(FrontEndProxyTest, MisframedUpstreamAnswersEndTheConnection) {
  const std::string forged = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nforged";
  const struct {
    const char* name;
    std::string answer;
    bool answered;
    bool keptAlive;
  } cases[] = {
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 49\r\n\r\nhello" + forged, false, false},
      {"a list of lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5, 49\r\n\r\nhello" + forged, false, false},
      {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nhello", false, false},
      {"agreeing lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello", true, true},
  };
  for (const auto& c : cases) {
    RawServer server(c.answer);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    const int fd = Open();
    // Pipelined: a forged answer would pass as the second one's.
    Send(fd, Get(url) + Get(url + "second"));
    bool closed = false;
    const std::string received = Receive(fd, c.keptAlive ? 2s : 5s, "", &closed);
    EXPECT_EQ(received.find("forged"), std::string::npos) << c.name;
    EXPECT_EQ(received.find("hello") != std::string::npos, c.answered) << c.name << ": " << received;
    EXPECT_EQ(closed, !c.keptAlive) << c.name << ": " << received;
  }
}

TEST(CertificateScopeTest, HostAndPortOfTheUrl) {
  const struct {
    const char* url;
    const char* scope;
  } cases[] = {
      {"https://Front.Example.test/a?b", "front.example.test:443"},
      {"https://front.example.test:443/", "front.example.test:443"},
      {"https://front.example.test:8443/", "front.example.test:8443"},
      {"http://front.example.test/", "front.example.test:80"},
      {"not a url", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CertificateScope(c.url), c.scope) << c.url;
}

}  // namespace
}  // namespace cef_internal
