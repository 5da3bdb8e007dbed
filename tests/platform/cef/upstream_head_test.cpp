// The head of an upstream answer, which goes on to the browser: status,
// reason and headers as the server sent them, but never a line break or a
// length that the browser would read differently from libcurl.
#include "cef/proxy/upstream_head.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace cef_internal {
namespace {

UpstreamHead Read(std::string_view text) {
  UpstreamHead head;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const size_t take = end == std::string_view::npos ? text.size() : end + 1;
    head.Line(text.substr(0, take));
    text.remove_prefix(take);
  }
  return head;
}

TEST(UpstreamHeadTest, ReadsStatusReasonHeadersAndLength) {
  const UpstreamHead head = Read(
      "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 12\r\n"
      "Connection: close\r\n\r\n");
  ASSERT_TRUE(head.Done());
  EXPECT_EQ(head.Status(), 404);
  EXPECT_EQ(head.Reason(), "Not Found");
  EXPECT_EQ(head.Headers(), (HeaderList{{"Content-Type", "text/html"}, {"Content-Length", "12"}}));
  EXPECT_EQ(head.Length(), 12);
}

TEST(UpstreamHeadTest, InterimAnswerStartsAgain) {
  const UpstreamHead head = Read("HTTP/1.1 100 Continue\r\nX-A: 1\r\n\r\nHTTP/1.1 200 OK\r\nX-B: 2\r\n\r\n");
  ASSERT_TRUE(head.Done());
  EXPECT_EQ(head.Status(), 200);
  EXPECT_EQ(head.Headers(), (HeaderList{{"X-B", "2"}}));
}

TEST(UpstreamHeadTest, ChunkedAnswerHasNoLength) {
  const UpstreamHead head = Read("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n");
  EXPECT_EQ(head.Length(), -1);
  EXPECT_EQ(head.Headers(), (HeaderList{{"Content-Length", "5"}}));
}

// Bare LF line ends (libcurl takes them) once ran all headers into one value
// with line feeds in it, which went to the browser as a broken head.
TEST(UpstreamHeadTest, BareLineFeedsEndLines) {
  const UpstreamHead head = Read("HTTP/1.0 200 OK\nContent-Type: text/plain\nSet-Cookie: a=b\n\n");
  ASSERT_TRUE(head.Done());
  EXPECT_EQ(head.Headers(), (HeaderList{{"Content-Type", "text/plain"}, {"Set-Cookie", "a=b"}}));
}

// A lone CR inside a value or the reason would start a new header line for
// the browser (one the server's TLS never vouched for as a header); such a
// line is left out. One bad line used to drop every header of the answer.
TEST(UpstreamHeadTest, LineBreaksNeverReachTheBrowser) {
  using namespace std::string_view_literals;
  const UpstreamHead head = Read(
      "HTTP/1.1 200 O\rSet-Cookie: x=1\r\n"
      "X-A: a\rSet-Cookie: y=2\r\n"
      "X-B: b\0c\r\n"
      "no colon here\r\n"
      "Bad Name: 1\r\n"
      "X-C: 3\r\n\r\n"sv);
  ASSERT_TRUE(head.Done());
  EXPECT_EQ(head.Status(), 200);
  EXPECT_EQ(head.Reason(), "");
  EXPECT_EQ(head.Headers(), (HeaderList{{"X-C", "3"}}));
}

TEST(UpstreamHeadTest, FoldedLineContinuesTheValue) {
  const UpstreamHead head = Read("HTTP/1.1 200 OK\r\nX-A: one\r\n  two\r\n\r\n");
  EXPECT_EQ(head.Headers(), (HeaderList{{"X-A", "one two"}}));
}

TEST(UpstreamHeadTest, UnreadableLengthIsUnknown) {
  for (const char* length : {"-5", "+5", "5x", "", " 0x10", "99999999999999999999"}) {
    const UpstreamHead head = Read(std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + length + "\r\n\r\n");
    EXPECT_EQ(head.Length(), -1) << length;
  }
}

// The proxy announced the first Content-Length while libcurl read the last:
// the bytes between the two went to the browser as a second, forged answer.
// Lengths that differ, on separate lines or in one list, refuse the head.
TEST(UpstreamHeadTest, DifferingLengthsRefuseTheHead) {
  const struct {
    const char* lines;
    bool refused;
    int64_t length;
  } cases[] = {
      {"Content-Length: 5\r\nContent-Length: 50\r\n", true, -1},
      {"Content-Length: 50\r\ncontent-length: 5\r\n", true, -1},
      {"Content-Length: 5, 50\r\n", true, -1},
      {"Content-Length: 5\r\nContent-Length: 5,50\r\n", true, -1},
      {"Content-Length: 5\r\nTransfer-Encoding: chunked\r\nContent-Length: 7\r\n", true, -1},
      {"Content-Length: 5\r\nContent-Length: 5\r\n", false, 5},
      {"Content-Length: 5\r\n", false, 5},
      {"X-A: 1\r\n", false, -1},
  };
  for (const auto& c : cases) {
    const UpstreamHead head = Read(std::string("HTTP/1.1 200 OK\r\n") + c.lines + "\r\n");
    EXPECT_TRUE(head.Done()) << c.lines;
    EXPECT_EQ(head.Refused(), c.refused) << c.lines;
    if (!c.refused) {
      EXPECT_EQ(head.Length(), c.length) << c.lines;
    }
  }
}

TEST(UpstreamHeadTest, UnreadableStatusLineIsNoStatus) {
  for (const char* line : {"HTTP/1.1 -200 OK", "HTTP/1.1 2000 OK", "HTTP/1.1 20", "HTTP/1.1", "HTTP/1.1 +20 OK"}) {
    const UpstreamHead head = Read(std::string(line) + "\r\nX-A: 1\r\n\r\n");
    EXPECT_FALSE(head.Done()) << line;
    EXPECT_EQ(head.Status(), 0) << line;
  }
}

// Trailers of a chunked body come through the same callback after the head.
TEST(UpstreamHeadTest, LinesAfterTheHeadChangeNothing) {
  const UpstreamHead head = Read("HTTP/1.1 200 OK\r\nX-A: 1\r\n\r\nX-Trailer: 2\r\n\r\n");
  EXPECT_EQ(head.Headers(), (HeaderList{{"X-A", "1"}}));
}

}  // namespace
}  // namespace cef_internal
