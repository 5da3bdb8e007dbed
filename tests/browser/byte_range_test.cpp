// The one byte range of a Range header, fitted to a body's size.
#include "browser/byte_range.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = ByteRange::Kind;

struct Case {
  const char* header;
  std::uint64_t size;
  Kind kind;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

TEST(ByteRangeTest, FitsTheRangeToTheBody) {
  const Case cases[] = {
      {"bytes=0-99", 1000, Kind::Part, 0, 99},         // first bytes
      {"bytes=100-199", 1000, Kind::Part, 100, 199},   // middle
      {"bytes=100-", 1000, Kind::Part, 100, 999},      // to the end
      {"bytes=-100", 1000, Kind::Part, 900, 999},      // suffix
      {"bytes=990-5000", 1000, Kind::Part, 990, 999},  // end past the end: the last byte
      {"bytes=999-999", 1000, Kind::Part, 999, 999},
      {"BYTES = 5 - 9", 1000, Kind::Part, 5, 9},  // unit in any case, blanks
      {"bytes=0-", 1000, Kind::Whole},            // all of it
      {"bytes=0-999", 1000, Kind::Whole},
      {"bytes=-1000", 1000, Kind::Whole},                             // suffix as long as the body
      {"bytes=-99999999999999999999999", 1000, Kind::Whole},          // suffix too large to read
      {"bytes=1000-", 1000, Kind::Unsatisfiable},                     // starts at the end
      {"bytes=5000-6000", 1000, Kind::Unsatisfiable},                 // starts past the end
      {"bytes=99999999999999999999999-", 1000, Kind::Unsatisfiable},  // start too large to read
      {"bytes=0-", 0, Kind::Unsatisfiable},                           // empty body
      {"bytes=-5", 0, Kind::Unsatisfiable},
      {"bytes=-0", 1000, Kind::Unsatisfiable},
      {"bytes=5-1", 1000, Kind::Whole},      // reversed: ignored
      {"bytes=0-1,5-6", 1000, Kind::Whole},  // several ranges
      {"bytes=a-", 1000, Kind::Whole},
      {"bytes=+5-", 1000, Kind::Whole},
      {"bytes=-", 1000, Kind::Whole},
      {"items=0-5", 1000, Kind::Whole},
      {"bytes 0-5", 1000, Kind::Whole},
      {"", 1000, Kind::Whole},
      {"bytes=1-18446744073709551616", 1000, Kind::Part, 1, 999},  // end past 2^64 - 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + " of " + std::to_string(c.size));
    const ByteRange range = FitByteRange(c.header, c.size);
    EXPECT_EQ(range.kind, c.kind);
    if (c.kind == Kind::Part) {
      EXPECT_EQ(range.first, c.first);
      EXPECT_EQ(range.last, c.last);
    }
  }
}

}  // namespace
