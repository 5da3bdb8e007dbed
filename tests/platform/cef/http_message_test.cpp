// The proxy's reading of a client's request: its head, the body that the
// head announces, and the Range of a request against the body a handler
// gave; and the framing of the answers it writes.
#include "cef/proxy/http_message.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

#include "cef/proxy/proxy_stream.h"

#include <memory>
#include <vector>

namespace cef_internal {
namespace {

struct BodyCase {
  const char* name;
  const char* request;  // head and body as the client sends them
  bool read;
  const char* body;
};

void PrintTo(const BodyCase& c, std::ostream* out) { *out << c.name; }

class RequestBodyTest : public testing::TestWithParam<BodyCase> {};

TEST_P(RequestBodyTest, ReadsWhatTheHeadAnnounces) {
  const BodyCase& c = GetParam();
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  const std::string bytes = c.request;
  ASSERT_EQ(write(fds[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // The client stays connected, so a body announced longer than sent waits:
  // until the read deadline, then the read fails as if the client had gone.
  ProxyStream stream(fds[1]);
  stream.SetReadDeadline(ProxyStream::Clock::now() + std::chrono::seconds(2));
  std::string head;
  ASSERT_TRUE(stream.ReadHead(head));
  const auto parsed = HttpRequestHead::Parse(head);
  ASSERT_TRUE(parsed);
  std::string body;
  EXPECT_EQ(ReadRequestBody(stream, *parsed, body), c.read);
  if (c.read) {
    EXPECT_EQ(body, c.body);
  }
  close(fds[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestBodyTest,
    testing::Values(
        BodyCase{"Length", "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", true, "abc"},
        BodyCase{"NoLength", "GET / HTTP/1.1\r\n\r\n", true, ""},
        BodyCase{"Chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n1\r\nd\r\n0\r\n\r\n",
                 true, "abcd"},
        // strtoull took these as lengths: a sign wraps to about 2^64 and the
        // read then waits for bytes that never come.
        BodyCase{"NegativeLength", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\nabc", false, ""},
        BodyCase{"SignedLength", "POST / HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc", false, ""},
        BodyCase{"HexLength", "POST / HTTP/1.1\r\nContent-Length: 0x3\r\n\r\nabc", false, ""},
        BodyCase{"NegativeChunk", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\nabc\r\n0\r\n\r\n", false,
                 ""},
        BodyCase{"ChunkWithPrefix", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0x3\r\nabc\r\n0\r\n\r\n",
                 false, ""},
        BodyCase{"HugeChunk",
                 "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nabc\r\n0\r\n\r\n", false,
                 ""},
        BodyCase{"OtherCoding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nabc", false, ""},
        // A length that can be read two ways would let another peer see a
        // second request inside this one's body.
        BodyCase{"TwoDifferentLengths", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 1\r\n\r\nabc", false,
                 ""},
        BodyCase{"TwoEqualLengths", "POST / HTTP/1.1\r\nContent-Length: 3\r\ncontent-length: 3\r\n\r\nabc", true,
                 "abc"},
        BodyCase{"ChunkedAndLength",
                 "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
                 false, ""}),
    [](const testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

struct HeadCase {
  const char* name;
  std::string_view head;
  bool parsed;
};

// Header lines go on to the server and the handlers as they came, so a line
// that some reader splits or joins differently is refused as a whole (400):
// a bare CR or LF or a NUL inside a value, a blank before the colon, a name
// or method that is no token, a folded line.
TEST(RequestHeadTest, RefusesLinesReadersSplitDifferently) {
  using namespace std::string_view_literals;
  const HeadCase cases[] = {
      {"plain", "GET http://a.test/ HTTP/1.1\r\nHost: a.test\r\nX-Empty:\r\n\r\n", true},
      {"blanks around the value", "GET / HTTP/1.0\r\nX-A: \t one two \r\n\r\n", true},
      {"token characters", "PATCH / HTTP/1.1\r\nX-!#$%&'*+.^_`|~1: v\r\n\r\n", true},
      {"bare CR in a value", "GET / HTTP/1.1\r\nX-A: a\rSet-Cookie: b=1\r\n\r\n", false},
      {"bare LF in a value", "GET / HTTP/1.1\r\nX-A: a\nSet-Cookie: b=1\r\n\r\n", false},
      {"CR at a value's end", "GET / HTTP/1.1\r\nX-A: a\r\r\n\r\n", false},
      {"NUL in a value", "GET / HTTP/1.1\r\nX-A: a\0b\r\n\r\n"sv, false},
      {"blank before the colon", "GET / HTTP/1.1\r\nHost : a.test\r\n\r\n", false},
      {"tab before the colon", "GET / HTTP/1.1\r\nHost\t: a.test\r\n\r\n", false},
      {"name with a slash", "GET / HTTP/1.1\r\nX/A: 1\r\n\r\n", false},
      {"name with a LF", "GET / HTTP/1.1\r\nX\nA: 1\r\n\r\n", false},
      {"empty name", "GET / HTTP/1.1\r\n: 1\r\n\r\n", false},
      {"no colon", "GET / HTTP/1.1\r\nX-A 1\r\n\r\n", false},
      {"folded line", "GET / HTTP/1.1\r\nX-A: 1\r\n 2\r\n\r\n", false},
      {"method no token", "G(T / HTTP/1.1\r\n\r\n", false},
      {"method with NUL", "G\0T / HTTP/1.1\r\n\r\n"sv, false},
      {"target with a control", "GET /\x01 HTTP/1.1\r\n\r\n", false},
      {"target with a bare CR", "GET /\r HTTP/1.1\r\n\r\n", false},
      {"unknown version", "GET / HTTP/1.1x\r\n\r\n", false},
      {"version 2", "GET / HTTP/2.0\r\n\r\n", false},
      {"three blanks", "GET / / HTTP/1.1\r\n\r\n", false},
  };
  for (const HeadCase& c : cases) {
    const auto head = HttpRequestHead::Parse(c.head);
    EXPECT_EQ(head.has_value(), c.parsed) << c.name;
    if (!head) continue;
    EXPECT_TRUE(IsToken(head->method)) << c.name;
    EXPECT_TRUE(IsSafeHeaderList(head->headers)) << c.name;
  }
  const auto blanks = HttpRequestHead::Parse("GET / HTTP/1.0\r\nX-A: \t one two \r\n\r\n");
  ASSERT_TRUE(blanks);
  EXPECT_EQ(blanks->headers, (HeaderList{{"X-A", "one two"}}));
}

// What a ResponseWriter sent, read from the other end of a socket pair.
class WrittenAnswer {
 public:
  WrittenAnswer() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) fds_[0] = fds_[1] = -1;
    stream_ = std::make_unique<ProxyStream>(fds_[1]);
  }
  ~WrittenAnswer() { close(fds_[0]); }
  ProxyStream& Stream() { return *stream_; }
  std::string Text() {
    stream_.reset();
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fds_[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    return text;
  }

 private:
  int fds_[2];
  std::unique_ptr<ProxyStream> stream_;
};

struct FramingCase {
  const char* name;
  int64_t length;
  std::vector<std::string> pieces;
  bool bodiesTaken;  // every Body call succeeded
  bool finished;
  const char* body;  // what follows the head
};

// An answer's body is counted against the length its head announced: bytes
// past it would be read by the browser as the start of another answer on the
// same connection, and a short body leaves the browser waiting, so either
// way the connection must end (the caller closes it on false).
TEST(ResponseWriterTest, BodyKeepsToTheAnnouncedLength) {
  const FramingCase cases[] = {
      {"exact", 5, {"he", "llo"}, true, true, "hello"},
      {"longer", 5, {"hello", "HTTP/1.1 200 OK\r\n\r\n"}, false, false, "hello"},
      {"longer in one piece", 5, {"helloHTTP/1.1 200 OK\r\n\r\n"}, false, false, "hello"},
      {"shorter", 5, {"hel"}, true, false, "hel"},
      {"nothing", 5, {}, true, false, ""},
      {"chunked", -1, {"abc", "de"}, true, true, "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"},
  };
  for (const FramingCase& c : cases) {
    WrittenAnswer answer;
    ResponseWriter writer(answer.Stream(), false);
    ASSERT_TRUE(writer.Head(200, "OK", {{"X-A", "1"}}, c.length, true)) << c.name;
    bool taken = true;
    for (const std::string& piece : c.pieces) taken = writer.Body(piece) && taken;
    EXPECT_EQ(taken, c.bodiesTaken) << c.name;
    EXPECT_EQ(writer.Finish(), c.finished) << c.name;
    const std::string text = answer.Text();
    const size_t end = text.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << c.name;
    EXPECT_EQ(text.substr(end + 4), c.body) << c.name;
  }
}

// The answers of our own handlers go through the same checks as requests: a
// head with a line break in a name, a value or the reason is not written.
TEST(ResponseWriterTest, RefusesHeadsThatBreakTheirLines) {
  const struct {
    const char* name;
    std::string reason;
    HeaderList headers;
    bool written;
  } cases[] = {
      {"plain", "OK", {{"Location", "/next"}}, true},
      {"CRLF in a value", "OK", {{"Location", "/next\r\nSet-Cookie: a=1"}}, false},
      {"bare LF in a value", "OK", {{"X-A", "a\nb"}}, false},
      {"NUL in a value", "OK", {{"X-A", std::string("a\0b", 3)}}, false},
      {"blank in a name", "OK", {{"X A", "1"}}, false},
      {"CR in the reason", "O\rK", {}, false},
  };
  for (const auto& c : cases) {
    WrittenAnswer answer;
    ResponseWriter writer(answer.Stream(), false);
    EXPECT_EQ(writer.Head(302, c.reason, c.headers, 0, false), c.written) << c.name;
    EXPECT_EQ(writer.Finish(), c.written) << c.name;
    EXPECT_EQ(answer.Text().empty(), !c.written) << c.name;
  }
}

struct RangeCase {
  const char* value;
  size_t size;
  RangeFit fit;
  size_t first;
  size_t last;
};

TEST(FitRangeTest, PartsLieInsideTheBody) {
  const RangeCase cases[] = {
      {"bytes=0-9", 100, RangeFit::Part, 0, 9},        {"bytes=90-200", 100, RangeFit::Part, 90, 99},
      {"bytes=7-", 10, RangeFit::Part, 7, 9},          {"bytes=-3", 10, RangeFit::Part, 7, 9},
      {"bytes=-30", 10, RangeFit::Part, 0, 9},         {"bytes=10-", 10, RangeFit::Unsatisfiable, 0, 0},
      {"bytes=-0", 10, RangeFit::Unsatisfiable, 0, 0}, {"bytes=0-0", 0, RangeFit::Unsatisfiable, 0, 0},
      {"bytes=5-2", 10, RangeFit::Whole, 0, 0},        {"bytes=1-2,4-5", 10, RangeFit::Whole, 0, 0},
      {"bytes=-", 10, RangeFit::Whole, 0, 0},          {"bytes=99999999999999999999-", 10, RangeFit::Whole, 0, 0},
      {"items=0-1", 10, RangeFit::Whole, 0, 0},
  };
  for (const RangeCase& c : cases) {
    size_t first = 0;
    size_t last = 0;
    EXPECT_EQ(FitRange(c.value, c.size, first, last), c.fit) << c.value;
    if (c.fit == RangeFit::Part) {
      EXPECT_EQ(first, c.first) << c.value;
      EXPECT_EQ(last, c.last) << c.value;
    }
  }
}

}  // namespace
}  // namespace cef_internal
