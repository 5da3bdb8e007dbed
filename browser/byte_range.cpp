/*
 * Turns an HTTP Range header value into one byte range of a body of known size, and falls back to
 * the whole body for anything it does not handle: another unit, several ranges, malformed numbers.
 * It gives Unsatisfiable for a start at or past the end, a start too large to read, a zero-length
 * suffix, or a readable suffix on an empty body.
 */
#include "browser/byte_range.h"

#include <charconv>
#include <optional>
#include <strings.h>

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

enum class Number { Ok, TooLarge, Bad };

// Decimal digits only: no sign, no blank, no empty text.
Number ReadNumber(std::string_view text, std::uint64_t& out) {
  // The digit check runs before from_chars, so "+5", " 5" and "" are Bad rather than partly read;
  // from_chars is left to report values past the 64-bit range.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return Number::Bad;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error == std::errc::result_out_of_range) return Number::TooLarge;
  return error == std::errc() && end == text.data() + text.size() ? Number::Ok : Number::Bad;
}

}  // namespace

ByteRange FitByteRange(std::string_view headerValue, std::uint64_t size) {
  const ByteRange whole;
  const std::string_view value = Trim(headerValue);
  const std::size_t equals = value.find('=');
  if (equals == std::string_view::npos) return whole;
  const std::string_view unit = Trim(value.substr(0, equals));
  // The unit must be exactly five letters compared case-insensitively, so "Bytes=0-9" is accepted
  // and "bytesx=0-9" is not.
  if (unit.size() != 5 || strncasecmp(unit.data(), "bytes", 5) != 0) return whole;
  const std::string_view spec = Trim(value.substr(equals + 1));
  // Several ranges would need a multipart answer; the whole body is as good.
  if (spec.find(',') != std::string_view::npos) return whole;
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view from = Trim(spec.substr(0, dash));
  const std::string_view to = Trim(spec.substr(dash + 1));

  if (from.empty()) {
    std::uint64_t count = 0;
    const Number read = ReadNumber(to, count);
    if (read == Number::Bad) return whole;
    // Example with size 1000: "bytes=-200" gives Part 800..999, "bytes=-1000" or more gives the
    // whole body, "bytes=-0" is Unsatisfiable; a suffix too large to read covers any non-empty
    // body.
    if (read == Number::TooLarge) return size == 0 ? ByteRange{ByteRange::Kind::Unsatisfiable, 0, 0} : whole;
    if (count == 0 || size == 0) return {ByteRange::Kind::Unsatisfiable, 0, 0};
    if (count >= size) return whole;
    return {ByteRange::Kind::Part, size - count, size - 1};
  }

  std::uint64_t first = 0;
  const Number readFirst = ReadNumber(from, first);
  if (readFirst == Number::Bad) return whole;
  // An open end such as "500-" runs to the end of the body, and an end too large to read is
  // treated the same way.
  std::uint64_t last = UINT64_MAX;
  if (!to.empty()) {
    const Number readLast = ReadNumber(to, last);
    if (readLast == Number::Bad) return whole;
    if (readLast == Number::TooLarge) last = UINT64_MAX;
    // Only a readable start is compared with the end; a start too large to read is judged
    // Unsatisfiable below.
    if (readFirst == Number::Ok && last < first) return whole;
  }
  if (readFirst == Number::TooLarge || first >= size) return {ByteRange::Kind::Unsatisfiable, 0, 0};
  // Example with size 1000: "bytes=500-2000" is clamped to 500..999, "bytes=0-999" covers the body
  // and is returned as whole, and "bytes=1000-" is Unsatisfiable above.
  if (last >= size) last = size - 1;
  if (first == 0 && last == size - 1) return whole;
  return {ByteRange::Kind::Part, first, last};
}
