#pragma once
// The one byte range of a "Range" request header, fitted to a body of a
// known size (RFC 9110, section 14). Numbers are read with overflow checks:
// a start too large for any file is past the end, an end too large is the
// last byte, a suffix too large is the whole body.
#include <cstdint>
#include <string_view>

struct ByteRange {
  enum class Kind {
    Whole,          // no usable range (absent, unreadable, several, or all of it): 200 with the body
    Part,           // [first, last]: 206
    Unsatisfiable,  // starts at or past the end: 416 with "bytes */size"
  };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

ByteRange FitByteRange(std::string_view headerValue, std::uint64_t size);
