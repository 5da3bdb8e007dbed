// The proxy's reading of a client's request: the body that the head
// announces, and the Range of a request against the body a handler gave.
#include "cef/request/http_message.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "cef/request/proxy_stream.h"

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
  // for two seconds, then the read fails as if the client had gone.
  const timeval wait{2, 0};
  setsockopt(fds[1], SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ProxyStream stream(fds[1]);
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
                 "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nabc\r\n0\r\n\r\n", false, ""},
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

struct RangeCase {
  const char* value;
  size_t size;
  RangeFit fit;
  size_t first;
  size_t last;
};

TEST(FitRangeTest, PartsLieInsideTheBody) {
  const RangeCase cases[] = {
      {"bytes=0-9", 100, RangeFit::Part, 0, 9},
      {"bytes=90-200", 100, RangeFit::Part, 90, 99},
      {"bytes=7-", 10, RangeFit::Part, 7, 9},
      {"bytes=-3", 10, RangeFit::Part, 7, 9},
      {"bytes=-30", 10, RangeFit::Part, 0, 9},
      {"bytes=10-", 10, RangeFit::Unsatisfiable, 0, 0},
      {"bytes=-0", 10, RangeFit::Unsatisfiable, 0, 0},
      {"bytes=0-0", 0, RangeFit::Unsatisfiable, 0, 0},
      {"bytes=5-2", 10, RangeFit::Whole, 0, 0},
      {"bytes=1-2,4-5", 10, RangeFit::Whole, 0, 0},
      {"bytes=-", 10, RangeFit::Whole, 0, 0},
      {"bytes=99999999999999999999-", 10, RangeFit::Whole, 0, 0},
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
