// The proxy's record of why servers could not be reached: each cause maps
// to its code, a record is taken once and only by a load that began before
// it, and a server that answered again has none.
#include "cef/proxy/upstream_failures.h"

#include <gtest/gtest.h>

#include <string>

namespace cef_internal {
namespace {

TEST(UpstreamFailuresTest, EachCauseHasItsCode) {
  const struct {
    UpstreamFailure failure;
    cef_errorcode_t code;
  } cases[] = {
      {UpstreamFailure::kNameNotResolved, ERR_NAME_NOT_RESOLVED},
      {UpstreamFailure::kRefused, ERR_CONNECTION_REFUSED},
      {UpstreamFailure::kTimedOut, ERR_CONNECTION_TIMED_OUT},
      {UpstreamFailure::kUnreachable, ERR_ADDRESS_UNREACHABLE},
      {UpstreamFailure::kReset, ERR_CONNECTION_RESET},
      {UpstreamFailure::kEmptyResponse, ERR_EMPTY_RESPONSE},
      {UpstreamFailure::kTls, ERR_SSL_PROTOCOL_ERROR},
      {UpstreamFailure::kOther, ERR_CONNECTION_FAILED},
  };
  for (const auto& c : cases) EXPECT_EQ(NetErrorOfUpstreamFailure(c.failure), c.code);
}

TEST(UpstreamFailuresTest, ARecordIsTakenOnceAndOnlyWhenNewerThanTheMark) {
  UpstreamFailures failures;
  failures.Record(UpstreamKey("Old.Invalid", "443"), UpstreamFailure::kRefused);
  const uint64_t mark = failures.Mark();
  // Older than the load that asks: not its cause.
  EXPECT_FALSE(failures.Take("old.invalid:443", mark));
  failures.Record(UpstreamKey("X.invalid", "80"), UpstreamFailure::kNameNotResolved);
  EXPECT_FALSE(failures.Take("x.invalid:443", mark));  // another server of the host
  EXPECT_EQ(failures.Take("x.invalid:80", mark), UpstreamFailure::kNameNotResolved);
  EXPECT_FALSE(failures.Take("x.invalid:80", mark));
}

TEST(UpstreamFailuresTest, AServerThatAnsweredHasNoFailure) {
  UpstreamFailures failures;
  failures.Record("x.invalid:80", UpstreamFailure::kTimedOut);
  failures.Clear("x.invalid:80");
  EXPECT_FALSE(failures.Take("x.invalid:80", 0));
}

TEST(UpstreamFailuresTest, ManyFailedServersKeepOnlyTheNewest) {
  UpstreamFailures failures;
  for (int i = 0; i < 200; ++i) failures.Record("host" + std::to_string(i) + ".invalid:80", UpstreamFailure::kOther);
  EXPECT_FALSE(failures.Take("host0.invalid:80", 0));
  EXPECT_EQ(failures.Take("host199.invalid:80", 0), UpstreamFailure::kOther);
}

}  // namespace
}  // namespace cef_internal
