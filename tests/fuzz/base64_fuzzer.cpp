// Base64 text from the front end; the output size must follow from the
// characters of the alphabet in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (Base64Decode(text).size() > text.size() / 4 * 3 + 2) std::abort();
  return 0;
}
