// Hexadecimal text (signatures, digests, keys from settings).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "core/hex_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (HexDecode(text).size() != size / 2 || HexToBytes(text).size() != size / 2 + 1) std::abort();
  // Any bytes come back from their text.
  const std::span<const unsigned char> bytes(data, size);
  const std::vector<unsigned char> back = HexDecode(HexEncode(bytes, HexCase::kUpper));
  if (!std::equal(back.begin(), back.end(), bytes.begin(), bytes.end())) std::abort();
  return 0;
}
