// The first block of a download's answer, which decides whether the server
// sent its JSON error record or the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/download_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view block(reinterpret_cast<const char*>(data), size);
  // A record is a null or an object: its text holds an "n" or a "{".
  if (IsJsonErrorRecord(block, L"fuzz") && block.find_first_of("n{") == std::string_view::npos) std::abort();
  return 0;
}
