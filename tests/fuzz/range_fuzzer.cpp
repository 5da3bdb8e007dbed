// The Range header of a request against bodies of a few sizes: a part must
// lie inside the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cef/proxy/http_message.h"

using namespace cef_internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string value(reinterpret_cast<const char*>(data), size);
  for (size_t body : {size_t{0}, size_t{1}, size_t{100}, size_t{1} << 40}) {
    size_t first = 0;
    size_t last = 0;
    if (FitRange(value, body, first, last) == RangeFit::Part && (first > last || last >= body)) std::abort();
  }
  return 0;
}
