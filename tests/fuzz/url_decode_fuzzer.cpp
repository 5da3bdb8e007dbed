// Percent-encoded text from pages and addresses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/string_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The decoded text must never be longer than the input; a longer result aborts the run.
  if (UrlDecode(std::string_view(reinterpret_cast<const char*>(data), size)).size() > size) std::abort();
  return 0;
}
