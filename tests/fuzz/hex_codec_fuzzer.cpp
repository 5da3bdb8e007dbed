// Hexadecimal text (signatures, digests, keys from settings).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/hex_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (HexDecode(text).size() != size / 2 || HexToBytes(text).size() != size / 2 + 1) std::abort();
  return 0;
}
