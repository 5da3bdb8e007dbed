#include "core/time_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>

namespace {

TEST(TimeTextTest, LocalTimeStringShape) {
  EXPECT_TRUE(std::regex_match(GetLocalTimeString(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")));
}

// Under daylight saving the epoch stamp must still be the system clock's.
TEST(TimeTextTest, EpochMillisFollowsTheSystemClockUnderDaylightSaving) {
  const char* saved = std::getenv("TZ");
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const long long before =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const long long stamp = std::stoll(GetEpochMillisString());
  const long long after =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  if (saved != nullptr)
    setenv("TZ", saved, 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
}

}  // namespace
