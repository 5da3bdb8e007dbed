// The HTTP layer against the loopback test server.
#include "net/http_request.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "support/test_server.h"

using testing_support::LeafOptions;
using testing_support::TestServer;
using namespace std::chrono_literals;

namespace {

// Builds options in which the connect, send and receive time-outs share one value and the CA
// bundle is the test server's own CA file, so that server's certificate verifies; every other
// field keeps its default. Tests change the returned struct (cap, redirects, decoding, stop)
// before passing it to Open.
net::SessionOptions Trusting(const TestServer& server, std::chrono::milliseconds timeout = 5000ms) {
  return {
      .connectTimeout = timeout, .sendTimeout = timeout, .receiveTimeout = timeout, .caBundleFile = server.CaFile()};
}

// Reads the whole body. A failed read becomes a non-fatal expectation that carries LastError's
// message, and the partial body is still returned, so the calling test goes on and its own
// comparison shows what arrived.
std::string Fetch(net::HttpRequest& request) {
  std::string body;
  EXPECT_TRUE(request.ReadToEnd(body)) << request.LastError().message;
  return body;
}

// A loopback port that nothing listens on.
int ClosedPort() {
  // The address is value-initialised, so its port is zero and bind lets the kernel pick a free
  // loopback port; getsockname reads back which one.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  // Closing the socket before returning leaves that port with no listener, so a connect to it is
  // refused rather than left waiting.
  close(fd);
  return ntohs(address.sin_port);
}

// The request's own header lines reach the server with their spelling and value as given. The
// answer's header block comes back unchanged, from the status line to the closing blank line,
// while Header finds a name whatever its case.
TEST(HttpRequestTest, HeaderLinesGoOutAsGivenAndAnswerHeadersStayRaw) {
  TestServer server;
  server.Set("GET", "/file", {.headers = {{"Set-Cookie", "sid=1; Path=/"}, {"X-Mixed-Case", "v"}}, .body = "abc"});
  auto request = net::HttpRequest::Open(net::Method::Get, server.Url("/file"), Trusting(server));
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->AddRequestHeadersIfNew("Cache-Control:\tno-cache\r\nX-Request-Case: first"));
  // The name matches X-Request-Case apart from case, so nothing is added and the first value
  // stays.
  EXPECT_FALSE(request->AddRequestHeadersIfNew("x-request-case: second"));  // not new
  ASSERT_TRUE(request->Send()) << request->LastError().message;
  EXPECT_EQ(request->StatusCode(), 200);
  EXPECT_TRUE(request->RawHeaders().starts_with("HTTP/1.1 200 OK\r\n")) << request->RawHeaders();
  EXPECT_NE(request->RawHeaders().find("\r\nSet-Cookie: sid=1; Path=/\r\n"), std::string::npos);
  EXPECT_TRUE(request->RawHeaders().ends_with("\r\n\r\n"));
  EXPECT_EQ(request->Header("x-mixed-case"), "v");
  // The answer carries Content-Length 3 for "abc", so the optional holds 3.
  EXPECT_EQ(request->ContentLength(), 3u);
  EXPECT_EQ(Fetch(*request), "abc");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& headers = requests[0].headers;
  EXPECT_EQ(headers.find("Cache-Control")->second, "no-cache");
  // The loop compares every stored name exactly, so it checks the spelling the client sent rather
  // than a lookup that may ignore case.
  bool exactCase = false;
  for (const auto& [name, value] : headers) exactCase = exactCase || (name == "X-Request-Case" && value == "first");
  EXPECT_TRUE(exactCase);
  // The answer's Set-Cookie does not put a Cookie line on the request.
  EXPECT_EQ(headers.count("Cookie"), 0u);
}

// A chunked body with no Content-Length is read whole. A body cut short of its announced length
// fails as a Transfer error, but what did arrive is still handed over.
TEST(HttpRequestTest, BodiesAreReadToTheirEnd) {
  TestServer server;
  const std::string big(300000, 'b');
  // 300000 bytes in 7000-byte chunks: 42 full chunks (294000 bytes) and a last chunk of 6000.
  server.Set("GET", "/chunked", {.body = big, .chunked = true, .chunkSize = 7000});
  server.SetHandler("GET", "/short", [](const httplib::Request&, httplib::Response& response) {
    // Announces 1000 bytes, sends 100, then closes.
    response.set_content_provider(1000, "application/octet-stream",
                                  [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    // Only the call at offset 0 writes anything, so the server
                                    // stops after 100 of the 1000 announced bytes.
                                    if (offset > 0) return false;
                                    return sink.write(std::string(100, 's').data(), 100);
                                  });
  });

  auto chunked = net::HttpRequest::Open(net::Method::Get, server.Url("/chunked"), Trusting(server));
  ASSERT_TRUE(chunked->Send());
  // Chunked encoding sends no Content-Length, so the optional is empty.
  EXPECT_FALSE(chunked->ContentLength());
  EXPECT_EQ(Fetch(*chunked), big);
  char block[16];
  // Once the body has ended, Read gives 0, not an error.
  EXPECT_EQ(chunked->Read(block, sizeof block), 0);

  auto cut = net::HttpRequest::Open(net::Method::Get, server.Url("/short"), Trusting(server));
  ASSERT_TRUE(cut->Send()) << cut->LastError().message;
  EXPECT_EQ(cut->ContentLength(), 1000u);
  std::string body;
  // The read fails, yet body keeps the 100 bytes that came before the cut.
  EXPECT_FALSE(cut->ReadToEnd(body));
  EXPECT_EQ(body.size(), 100u);
  EXPECT_EQ(cut->LastError().kind, net::ErrorKind::Transfer);
}

// Read fills the caller's whole buffer across the server's 100-byte chunks instead of returning
// one chunk per call: 2500 = 1024 + 1024 + 452, and then 0 at the end.
TEST(HttpRequestTest, ReadFillsTheBufferUntilTheEnd) {
  TestServer server;
  server.Set("GET", "/", {.body = std::string(2500, 'r'), .chunked = true, .chunkSize = 100});
  auto request = net::HttpRequest::Open(net::Method::Get, server.Url("/"), Trusting(server));
  ASSERT_TRUE(request->Send());
  char block[1024];
  EXPECT_EQ(request->Read(block, sizeof block), 1024);
  EXPECT_EQ(request->Read(block, sizeof block), 1024);
  EXPECT_EQ(request->Read(block, sizeof block), 452);
  EXPECT_EQ(request->Read(block, sizeof block), 0);
}

// ReadEach hands the body over in the pieces the transfer brings, none larger
// than libcurl's 16 KiB, the bytes that came with the headers included; a cut
// body, a body past the cap or a piece the reader refuses ends it.
TEST(HttpRequestTest, ReadEachHandsOverThePieces) {
  TestServer server;
  // Each byte depends on its position, and the i / 1000 term shifts the 256-byte cycle of i * 7
  // every thousand bytes. A piece that is lost, doubled or out of order therefore shows up in the
  // comparisons below.
  std::string big(300000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 1000);
  server.Set("GET", "/whole", {.body = big});
  server.Set("GET", "/chunked", {.body = big, .chunked = true, .chunkSize = 7000});
  server.Set("GET", "/empty", {.body = ""});
  server.SetHandler("GET", "/short", [](const httplib::Request&, httplib::Response& response) {
    // Announces 1000 bytes, sends 100, then closes.
    response.set_content_provider(1000, "application/octet-stream",
                                  [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset > 0) return false;
                                    return sink.write(std::string(100, 's').data(), 100);
                                  });
  });
  // A marker value. For refuseAt it means the reader never refuses; for taken it means the whole
  // body, or only its beginning when the case fails.
  constexpr std::size_t kNever = std::string::npos;
  // Worked rows: a cap of big.size() lets the body through exactly, while big.size() - 1 ends in
  // TooLarge. With refuseAt 100000, the piece that would cross 100000 bytes is refused. With
  // refuseAt 0, any non-empty piece crosses, so nothing is taken.
  struct Case {
    const char* path;
    std::size_t refuseAt;  // the reader refuses the piece that would pass this many bytes
    // Empty means no cap; a value becomes maxBodyBytes.
    std::optional<std::size_t> cap;
    bool ok;
    net::ErrorKind kind;
    std::size_t taken;  // kNever: the whole body
  } cases[] = {
      {"/whole", kNever, std::nullopt, true, net::ErrorKind::None, kNever},
      {"/chunked", kNever, std::nullopt, true, net::ErrorKind::None, kNever},
      {"/empty", kNever, std::nullopt, true, net::ErrorKind::None, 0},
      {"/whole", kNever, big.size(), true, net::ErrorKind::None, kNever},
      {"/short", kNever, std::nullopt, false, net::ErrorKind::Transfer, 100},
      {"/whole", 100000, std::nullopt, false, net::ErrorKind::Refused, kNever},
      {"/chunked", 0, std::nullopt, false, net::ErrorKind::Refused, 0},
      {"/chunked", kNever, big.size() - 1, false, net::ErrorKind::TooLarge, kNever},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " refuseAt " + std::to_string(c.refuseAt));
    net::SessionOptions options = Trusting(server);
    options.maxBodyBytes = c.cap;
    auto request = net::HttpRequest::Open(net::Method::Get, server.Url(c.path), options);
    ASSERT_TRUE(request->Send()) << request->LastError().message;
    std::string body;
    std::size_t pieces = 0;
    std::size_t largest = 0;
    const bool ok = request->ReadEach([&](std::string_view piece) {
      // The check runs before the append, so a refused piece never becomes part of body, and
      // ReadEach then reports Refused.
      if (c.refuseAt != kNever && body.size() + piece.size() > c.refuseAt) return false;
      body.append(piece);
      ++pieces;
      largest = std::max(largest, piece.size());
      return true;
    });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(request->LastError().kind, c.kind) << request->LastError().message;
    // CURL_MAX_WRITE_SIZE is libcurl's largest write-callback piece, 16 KiB unless libcurl was
    // built otherwise.
    EXPECT_LE(largest, std::size_t{CURL_MAX_WRITE_SIZE});
    if (c.taken != kNever) {
      EXPECT_EQ(body.size(), c.taken);
    } else if (c.ok) {
      EXPECT_EQ(body, big);
      // 300000 bytes cannot come in one piece of at most 16 KiB.
      EXPECT_GT(pieces, 1u);
    } else {
      // Ended early: what was taken is the body's beginning.
      EXPECT_LT(body.size(), big.size());
      // Whatever the reason it stopped, what was taken is a prefix: no piece was skipped or
      // reordered.
      EXPECT_EQ(body, big.substr(0, body.size()));
    }
    // A refusing reader never let body grow past its limit.
    if (c.refuseAt != kNever && c.taken == kNever) {
      EXPECT_LE(body.size(), c.refuseAt);
    }
    // Nothing more comes once it ended.
    char block[16];
    // After a success Read gives 0 (end of body); after a failure it gives -1, so a request that
    // ended in an error cannot be read on.
    EXPECT_EQ(request->Read(block, sizeof block), c.ok ? 0 : -1);
  }
}

// libcurl normally sends Expect: 100-continue before a large upload and waits for the server's
// go-ahead. The server here sees the 2 MiB body in one request and no Expect line.
TEST(HttpRequestTest, PostSendsTheBodyWithoutAnExpectRoundTrip) {
  TestServer server;
  server.Set("POST", "/post", {.body = "done"});
  const std::string body(2 * 1024 * 1024, 'p');
  auto request = net::HttpRequest::Open(net::Method::Post, server.Url("/post"), Trusting(server));
  request->AddRequestHeadersIfNew("Content-Type:application/json");
  ASSERT_TRUE(request->Send(body)) << request->LastError().message;
  EXPECT_EQ(Fetch(*request), "done");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(requests[0].headers.find("Content-Type")->second, "application/json");
  EXPECT_EQ(requests[0].headers.count("Expect"), 0u);
}

// Redirects from HTTPS to HTTPS and from HTTP to HTTPS are followed to a 200 answer. One from
// HTTPS to HTTP, or a redirect to itself that never ends, fails with a Redirect error.
TEST(HttpRequestTest, RedirectsAreFollowedButNeverFromHttpsToHttp) {
  TestServer secure;
  TestServer plain({.scheme = TestServer::Scheme::Http});
  secure.Set("GET", "/file", {.body = "secure file"});
  plain.Set("GET", "/file", {.body = "plain file"});
  secure.Set("GET", "/to-https", {.status = 302, .headers = {{"Location", secure.Url("/file")}}});
  secure.Set("GET", "/to-http", {.status = 301, .headers = {{"Location", plain.Url("/file")}}});
  plain.Set("GET", "/to-https", {.status = 307, .headers = {{"Location", secure.Url("/file")}}});
  secure.Set("GET", "/loop", {.status = 302, .headers = {{"Location", secure.Url("/loop")}}});

  struct Case {
    std::string url;
    bool ok;
    std::string body;
  } cases[] = {
      {secure.Url("/to-https"), true, "secure file"},
      {plain.Url("/to-https"), true, "secure file"},
      {secure.Url("/to-http"), false, ""},
      {secure.Url("/loop"), false, ""},
  };
  for (const Case& c : cases) {
    // Only the secure server's CA file is given; the plain server needs none.
    auto request = net::HttpRequest::Open(net::Method::Get, c.url, Trusting(secure));
    ASSERT_EQ(request->Send(), c.ok) << c.url;
    if (c.ok) {
      EXPECT_EQ(request->StatusCode(), 200) << c.url;
      EXPECT_EQ(Fetch(*request), c.body) << c.url;
    } else {
      EXPECT_EQ(request->LastError().kind, net::ErrorKind::Redirect) << c.url << " " << request->LastError().message;
    }
  }
  // The refused hop must not reach the plain server, so the only request it can have seen is the
  // second case's /to-https.
  EXPECT_TRUE(plain.Requests().empty() || plain.Requests().front().path == "/to-https");
}

// With followRedirects off, the 302 is the final answer: its status, its Location line and its own
// body come back, and /file is never asked for.
TEST(HttpRequestTest, ARedirectNotFollowedIsTheAnswer) {
  TestServer secure;
  secure.Set("POST", "/moved", {.status = 302, .headers = {{"Location", secure.Url("/file")}}, .body = "moved"});
  net::SessionOptions options = Trusting(secure);
  options.followRedirects = false;
  auto request = net::HttpRequest::Open(net::Method::Post, secure.Url("/moved"), options);
  ASSERT_TRUE(request->Send("{}"));
  EXPECT_EQ(request->StatusCode(), 302);
  EXPECT_NE(request->RawHeaders().find("Location: "), std::string::npos);
  EXPECT_EQ(Fetch(*request), "moved");
  ASSERT_EQ(secure.Requests().size(), 1u);
}

// With decodeContent set, the gzip body is handed over decoded. The Accept-Encoding line the
// caller added is the one sent, not a value of the library's own.
TEST(HttpRequestTest, CompressedAnswersAreDecodedOnRequest) {
  TestServer secure;
  // "hello" compressed by gzip.
  const std::string gzip(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00\x86\xa6\x10\x36\x05\x00\x00\x00", 25);
  secure.Set("GET", "/z", {.headers = {{"Content-Encoding", "gzip"}}, .body = gzip});
  net::SessionOptions options = Trusting(secure);
  options.decodeContent = true;
  auto request = net::HttpRequest::Open(net::Method::Get, secure.Url("/z"), options);
  // The request's own Accept-Encoding line is the one sent.
  request->AddRequestHeadersIfNew("Accept-Encoding: gzip, deflate");
  ASSERT_TRUE(request->Send());
  EXPECT_EQ(Fetch(*request), "hello");
  ASSERT_EQ(secure.Requests().size(), 1u);
  EXPECT_EQ(secure.Requests()[0].headers.find("Accept-Encoding")->second, "gzip, deflate");
}

// The cap counts the body as decoded, and a body one byte over it ends the
// transfer with TooLarge whatever its encoding.
TEST(HttpRequestTest, TheBodyCapCountsDecodedBytes) {
  TestServer secure;
  // "hello" compressed by gzip.
  const std::string gzip(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00\x86\xa6\x10\x36\x05\x00\x00\x00", 25);
  secure.Set("GET", "/z", {.headers = {{"Content-Encoding", "gzip"}}, .body = gzip});
  secure.Set("GET", "/plain", {.body = "hello"});
  secure.Set("GET", "/chunked", {.body = std::string(100000, 'x'), .chunked = true, .chunkSize = 1000});
  struct Case {
    const char* path;
    std::size_t cap;
    bool fits;
  } cases[] = {
      {"/z", 5, true},        {"/z", 4, false},           {"/plain", 5, true},
      {"/plain", 4, false},   {"/chunked", 100000, true}, {"/chunked", 99999, false},
      {"/chunked", 0, false},
  };
  for (const Case& c : cases) {
    net::SessionOptions options = Trusting(secure);
    options.decodeContent = true;
    options.maxBodyBytes = c.cap;
    auto request = net::HttpRequest::Open(net::Method::Get, secure.Url(c.path), options);
    ASSERT_TRUE(request->Send()) << c.path;
    std::string body;
    EXPECT_EQ(request->ReadToEnd(body), c.fits) << c.path << " " << c.cap;
    EXPECT_EQ(request->LastError().kind, c.fits ? net::ErrorKind::None : net::ErrorKind::TooLarge)
        << c.path << " " << c.cap;
    // Even when the transfer ends with TooLarge, body never holds more than the cap.
    EXPECT_LE(body.size(), c.cap);
  }
}

// Each bad certificate (self-signed, expired, for another host, CA not in the bundle, bundle
// unreadable) gives a Certificate error. No request reaches the server, because the handshake
// fails first.
TEST(HttpRequestTest, CertificatesAreAlwaysChecked) {
  struct Case {
    const char* name;
    LeafOptions certificate;
    bool trustCa;
    const char* bundle;  // overrides the server's CA file when set
  } cases[] = {
      {"trusted", {}, true, nullptr},
      {"self-signed", {.selfSigned = true}, true, nullptr},
      {"expired", {.expired = true}, true, nullptr},
      {"wrong host", {.hosts = {"other.example.test"}}, true, nullptr},
      {"CA only in the system store", {}, false, nullptr},
      {"unreadable bundle", {}, true, "/nonexistent/ca.pem"},
  };
  for (const Case& c : cases) {
    TestServer server({.scheme = TestServer::Scheme::Https, .certificate = c.certificate});
    server.Set("GET", "/", {.body = "x"});
    net::SessionOptions options = Trusting(server);
    // With the bundle file cleared, the test server's CA is not among the trusted ones, so the
    // handshake fails.
    if (!c.trustCa) options.caBundleFile.clear();
    if (c.bundle != nullptr) options.caBundleFile = c.bundle;
    auto request = net::HttpRequest::Open(net::Method::Get, server.Url("/"), options);
    // Rows are told apart by name; only the "trusted" row expects Send to succeed.
    const bool trusted = std::string(c.name) == "trusted";
    EXPECT_EQ(request->Send(), trusted) << c.name;
    if (!trusted) {
      EXPECT_EQ(request->LastError().kind, net::ErrorKind::Certificate)
          << c.name << ": " << request->LastError().message;
      EXPECT_TRUE(server.Requests().empty()) << c.name;
    }
  }
}

// /stall sends one 1000-byte chunk and then nothing, so ReadToEnd ends with a Timeout error after
// those 1000 bytes. /late holds its headers for 1000 ms, past the 300 ms time-out, so Send itself
// times out, and Read after a failed Send gives -1.
TEST(HttpRequestTest, SilentServersEndInTheTimeOut) {
  TestServer server;
  server.Set("GET", "/stall", {.body = std::string(4096, 's'), .chunkSize = 1000, .stallAfterFirstChunk = true});
  server.Set("GET", "/late", {.body = "late", .delayBeforeHeaders = 1000ms});
  const auto options = Trusting(server, 300ms);

  const auto start = std::chrono::steady_clock::now();
  auto stalled = net::HttpRequest::Open(net::Method::Get, server.Url("/stall"), options);
  ASSERT_TRUE(stalled->Send());
  std::string body;
  EXPECT_FALSE(stalled->ReadToEnd(body));
  EXPECT_EQ(body.size(), 1000u);
  EXPECT_EQ(stalled->LastError().kind, net::ErrorKind::Timeout);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The lower bound shows the wait lasted the time-out; the 5000 ms upper bound shows the 300 ms
  // time-out ended it, not a longer one.
  EXPECT_GE(elapsed, 300ms);
  EXPECT_LT(elapsed, 5000ms);

  auto late = net::HttpRequest::Open(net::Method::Get, server.Url("/late"), options);
  EXPECT_FALSE(late->Send());
  EXPECT_EQ(late->LastError().kind, net::ErrorKind::Timeout);
  char block[8];
  EXPECT_EQ(late->Read(block, sizeof block), -1);
}

// A stop asked for from another thread ends a request waiting on a silent
// server long before its time-out, before the headers and in the body; an
// answer that flows is not stopped by a question that says no.
TEST(HttpRequestTest, AStopEndsARequestWaitingOnASilentServer) {
  TestServer server;
  server.Set("GET", "/stall", {.body = std::string(4096, 's'), .chunkSize = 1000, .stallAfterFirstChunk = true});
  // The headers come after 3000 ms, far later than the stop, which comes after about 300 ms.
  server.Set("GET", "/late", {.body = "late", .delayBeforeHeaders = 3000ms});
  server.Set("GET", "/flowing", {.body = "all of it"});
  struct Case {
    const char* path;
    bool sent;              // whether the headers arrive before the stop
    std::size_t bodyBytes;  // what was read before the stop
  };
  const Case cases[] = {{"/stall", true, 1000u}, {"/late", false, 0u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::atomic<bool> stop{false};
    std::atomic<bool> sendReturned{false};
    // The 10000 ms time-out is far longer than the stop's timing, so a request that ends early was
    // ended by the stop.
    auto options = Trusting(server, 10000ms);
    options.stopRequested = [&stop] { return stop.load(); };
    // The stop comes while the request waits: in the body once the headers
    // came (however long a busy machine takes to bring them), else well
    // before the late server's headers.
    std::thread stopper([&stop, &sendReturned, &c] {
      const auto limit = std::chrono::steady_clock::now() + 30s;
      while (c.sent && !sendReturned && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
      std::this_thread::sleep_for(300ms);
      stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    auto request = net::HttpRequest::Open(net::Method::Get, server.Url(c.path), options);
    std::string body;
    const bool sent = request->Send();
    // Set right after Send returns; this is the signal that moves the stopper from waiting to its
    // 300 ms sleep.
    sendReturned = true;
    EXPECT_EQ(sent, c.sent);
    if (sent) {
      EXPECT_FALSE(request->ReadToEnd(body));
    }
    // Joined before the checks so the stop has surely happened; a std::thread still joinable at
    // destruction would end the program.
    stopper.join();
    EXPECT_EQ(body.size(), c.bodyBytes);
    // Ended by the stop, not by the time-out.
    EXPECT_EQ(request->LastError().kind, net::ErrorKind::Transfer);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10000ms);
  }
  auto options = Trusting(server);
  // A stop callback that keeps answering false leaves a flowing answer untouched.
  options.stopRequested = [] { return false; };
  auto flowing = net::HttpRequest::Open(net::Method::Get, server.Url("/flowing"), options);
  ASSERT_TRUE(flowing->Send());
  EXPECT_EQ(Fetch(*flowing), "all of it");
}

TEST(HttpRequestTest, AnUnreachableServerIsAConnectFailureAfterEveryTry) {
  // Plain default options with three connect tries; no CA is needed for http.
  net::SessionOptions options{.connectTimeout = 1000ms, .connectRetries = 3};
  auto request =
      net::HttpRequest::Open(net::Method::Get, "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", options);
  ASSERT_TRUE(request);
  EXPECT_FALSE(request->Send());
  EXPECT_EQ(request->LastError().kind, net::ErrorKind::Connect);
}

TEST(HttpRequestTest, TheProxyComesFromTheEnvironment) {
  TestServer proxy({.scheme = TestServer::Scheme::Http});
  proxy.Set("GET", "http://origin.example.test/file", {.body = "via proxy"});
  // A plain-HTTP proxy gets the full URL as the request target, which is why the route is keyed by
  // the whole origin URL.
  setenv("http_proxy", proxy.BaseUrl().c_str(), 1);
  auto request = net::HttpRequest::Open(net::Method::Get, "http://origin.example.test/file", {});
  const bool sent = request->Send();
  // Unset before any ASSERT, so a failing check cannot leave the variable set for later tests.
  unsetenv("http_proxy");
  ASSERT_TRUE(sent) << request->LastError().message;
  EXPECT_EQ(Fetch(*request), "via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
}

// Open gives an empty result, before any connection, for a scheme other than http or https and for
// text that is no URL.
TEST(HttpRequestTest, OpenRefusesWhatIsNotAnHttpUrl) {
  EXPECT_FALSE(net::HttpRequest::Open(net::Method::Get, "ftp://127.0.0.1/file", {}));
  EXPECT_FALSE(net::HttpRequest::Open(net::Method::Get, "not a url", {}));
}

}  // namespace
