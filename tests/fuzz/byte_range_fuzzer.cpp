// The Range header of a request for a package file against bodies of a few
// sizes: a part must lie inside the body and be shorter than all of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "browser/byte_range.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  for (std::uint64_t body : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{100}, UINT64_MAX}) {
    const ByteRange range = FitByteRange(value, body);
    if (range.kind == ByteRange::Kind::Part &&
        (range.first > range.last || range.last >= body || (range.first == 0 && range.last == body - 1))) {
      std::abort();
    }
  }
  return 0;
}
