// The POST to the update service against a loopback HTTPS server: what is
// sent, and which answers give a body.
#include "update/update_post.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>

#include "core/logger.h"
#include "support/in_child.h"
#include "update/update_request.h"
#include "update_fixture.h"

namespace {

using testing_support::TestServer;

// windowBits 31 (15 plus 16) asks deflateInit2 for a gzip wrapper; the buffer is deflateBound plus
// 32 so one Z_FINISH call ends the stream, which is then cut to total_out.
std::string Gzip(const std::string& data) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// `size` zero bytes compressed by gzip (about a thousandth of their size),
// made without holding them.
std::string GzipOfZeros(std::size_t size) {
  const std::string zeros(1 << 20, '\0');
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out;
  char piece[65536];
  // Feeds the same 1 MiB zero buffer again and again, e.g. 1 << 30 bytes in 1024 feeds, until no
  // input is left to hand over and the last feed is consumed.
  for (std::size_t left = size; left > 0 || stream.avail_in > 0;) {
    if (stream.avail_in == 0) {
      const std::size_t n = std::min(left, zeros.size());
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
      stream.avail_in = static_cast<uInt>(n);
      left -= n;
    }
    stream.next_out = reinterpret_cast<Bytef*>(piece);
    stream.avail_out = sizeof piece;
    deflate(&stream, Z_NO_FLUSH);
    // Output is collected in 64 KiB pieces.
    out.append(piece, sizeof piece - stream.avail_out);
  }
  int code;
  // Z_FINISH is repeated until deflate returns something other than Z_OK, normally Z_STREAM_END
  // once the trailer is written.
  do {
    stream.next_out = reinterpret_cast<Bytef*>(piece);
    stream.avail_out = sizeof piece;
    code = deflate(&stream, Z_FINISH);
    out.append(piece, sizeof piece - stream.avail_out);
  } while (code == Z_OK);
  deflateEnd(&stream);
  return out;
}

class UpdatePostTest : public UpdateTest {
 protected:
  std::wstring Url(const std::string& path) { return win32::Utf8ToWideLossy(server_.Url(path)); }
};

TEST_F(UpdatePostTest, AnswerTable) {
  const std::string json = R"({"_Return":"000000","List":[]})";
  // One byte over the answer cap, sent chunked so no length is announced beforehand.
  const std::string big(kMaxUpdateAnswerBytes + 1, ' ');
  struct Case {
    const char* name;
    TestServer::Reply reply;
    std::string body;  // what the caller gets
  } cases[] = {
      {"200 with a length", {.contentType = "application/json", .body = json}, json},
      {"200 in chunks",
       {.contentType = "application/json", .body = json + std::string(5000, ' '), .chunked = true, .chunkSize = 700},
       json + std::string(5000, ' ')},
      {"gzip",
       {.headers = {{"Content-Encoding", "gzip"}}, .contentType = "application/json", .body = Gzip(json)},
       json},
      {"302", {.status = 302, .headers = {{"Location", "/elsewhere"}}, .body = json}, ""},
      {"404", {.status = 404, .body = json}, ""},
      {"500", {.status = 500, .body = json}, ""},
      {"201", {.status = 201, .body = json}, ""},
      {"larger than an answer can be", {.body = big, .chunked = true}, ""},
  };
  // The 302's target is served, so its empty expected body shows the redirect is not followed.
  server_.Set("GET", "/elsewhere", {.body = "followed"});
  int i = 0;
  for (const Case& c : cases) {
    // A path per case, so one case's reply does not replace another's.
    const std::string path = "/a" + std::to_string(i++);
    server_.Set("POST", path, c.reply);
    // Both post functions must give the same body for every reply.
    EXPECT_EQ(win32::WideToUtf8(UpdateHttpPostJson(Url(path), L"{}\n")), c.body) << c.name;
    EXPECT_EQ(win32::WideToUtf8(HttpPost::HttpPostJson(Url(path), L"{}\n")), c.body) << c.name;
  }
  // An empty URL and a non-HTTP scheme both give an empty answer.
  EXPECT_EQ(UpdateHttpPostJson(L"", L"{}"), L"");
  EXPECT_EQ(UpdateHttpPostJson(L"ftp://127.0.0.1/x", L"{}"), L"");
}

// A small answer that unpacks to a gigabyte ends at the answer cap as it
// arrives: the check's memory grows by less than twice the cap. Run in a child
// whose own high-water mark is measured, after a first answer that loads
// what every request needs (TLS, the trusted authorities).
TEST_F(UpdatePostTest, ACompressedAnswerIsRefusedAtTheCapAsItUnpacks) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator and shadow memory make the peak no measure of what the answer held";
#endif
  server_.Set("POST", "/small", {.contentType = "application/json", .body = "{}"});
  server_.Set(
      "POST", "/bomb",
      {.headers = {{"Content-Encoding", "gzip"}}, .contentType = "application/json", .body = GzipOfZeros(1u << 30)});
  // InChild runs the lambda in a child process and returns its code, so the high-water mark
  // measured is the child's own.
  const int result = testing_support::InChild([&] {
    // The first small answer loads TLS and the trusted authorities, so the later growth of the
    // peak comes from the bomb.
    if (UpdateHttpPostJson(Url("/small"), L"{}") != L"{}") return 1;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const std::wstring answer = UpdateHttpPostJson(Url("/bomb"), L"{}");
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    if (!answer.empty()) return 2;
    // ru_maxrss is in KiB.
    const long grew = after.ru_maxrss - before.ru_maxrss;
    std::fprintf(stderr, "the refused answer took %ld KiB\n", grew);
    // The peak may grow by less than twice the cap, counted in KiB as ru_maxrss is.
    return grew < static_cast<long>(2 * kMaxUpdateAnswerBytes / 1024) ? 0 : 3;
  });
  EXPECT_EQ(result, 0) << "1: no first answer, 2: the bomb was taken, 3: it took the memory";
  // Both requests reached the server, so the bomb was fetched and refused rather than never sent.
  EXPECT_EQ(server_.Requests().size(), 2u);
}

TEST_F(UpdatePostTest, AStallEndsAtTheTimeOut) {
  // The server sends one 100-byte chunk of the 100000 bytes and then stalls.
  server_.Set("POST", "/stall",
              {.body = std::string(100000, 'x'), .chunked = true, .chunkSize = 100, .stallAfterFirstChunk = true});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(UpdateHttpPostJson(Url("/stall"), L"{}"), L"");
  const auto took = std::chrono::steady_clock::now() - start;
  // The call waited for its time-out rather than failing at once, and still ended within 20 s.
  EXPECT_GE(took, std::chrono::milliseconds(4500));
  EXPECT_LT(took, std::chrono::seconds(20));
}

TEST_F(UpdatePostTest, AnUntrustedCertificateIsRefused) {
  testing_support::LeafOptions selfSigned;
  selfSigned.selfSigned = true;
  // Its self-signed certificate is outside the CA bundle that Set.ini names.
  TestServer other({.scheme = TestServer::Scheme::Https, .certificate = selfSigned});
  other.Set("POST", "/q", {.body = R"({"_Return":"000000"})"});
  const std::wstring url = win32::Utf8ToWideLossy(other.Url("/q"));
  EXPECT_EQ(UpdateHttpPostJson(url, L"{}"), L"");
  // On failure CPostReport must leave its out-parameter as it was.
  std::wstring headers = L"unchanged";
  EXPECT_FALSE(CPostReport::HttpPostJson(url, L"{}", headers));
  EXPECT_EQ(headers, L"unchanged");
  // The handshake fails before any request reaches the server.
  EXPECT_TRUE(other.Requests().empty());
}

TEST_F(UpdatePostTest, HeadersCookiesAndTheBodyAsSent) {
  testing_support::TempDir logDir;
  // Logs go to a temporary folder, whose current file is read at the end.
  InitLogger(logDir.wpath(), L"testlog_client", LOGINFO);
  server_.Set("POST", "/q", {.headers = {{"Set-Cookie", "s1=v1; Path=/"}}, .body = "{}"});
  // The update cookie goes on UpdateHttpPostJson's request; CPostReport's request carries the
  // whitelist cookie instead.
  SetUpdateCookie(L"s1=v1;s2=v2;");
  EXPECT_EQ(UpdateHttpPostJson(Url("/q"), L"{\"a\":\"é\"}\n"), L"{}");
  std::wstring headers;
  EXPECT_TRUE(CPostReport::HttpPostJson(Url("/q"), L"{}\n", headers));
  EXPECT_NE(headers.find(L"Set-Cookie: s1=v1; Path=/\r\n"), std::wstring::npos);
  // The raw response headers start with the status line and keep each header with its CRLF.
  EXPECT_EQ(headers.rfind(L"HTTP/1.1 200", 0), 0u);
  SetUpdateCookie(L"");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The wide body is sent as UTF-8, with é as two bytes.
  EXPECT_EQ(requests[0].body, "{\"a\":\"\xc3\xa9\"}\n");
  // A missing header reads as "(none)", so an absent cookie fails the comparison with a readable
  // value.
  const auto header = [&](std::size_t i, const std::string& name) {
    const auto it = requests[i].headers.find(name);
    return it == requests[i].headers.end() ? std::string("(none)") : it->second;
  };
  EXPECT_EQ(header(0, "Cookie"), "s1=v1;s2=v2;");
  EXPECT_EQ(header(1, "Cookie"), std::string("whtlst-head=") + kWhitelist);
  EXPECT_EQ(header(0, "Content-Type"), "application/json;charset=UTF-8");
  EXPECT_EQ(header(0, "User-Agent"), "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)");
  // The whitelist value is a secret: no log line holds it.
  const std::string log = testing_support::ReadFile(win32::NativePath(g_pFilePolicy->GetCurrentFileName()));
  ShutdownLogger();
  // Proves the log holds lines from the posts, so the absence checked next is meaningful.
  EXPECT_NE(log.find("HttpPostJson"), std::string::npos);
  EXPECT_EQ(log.find(kWhitelist), std::string::npos) << log;
}

}  // namespace
