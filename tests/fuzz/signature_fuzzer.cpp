// The package signature check: a signature text and the signed bytes, both
// from the downloaded package. The first byte says how much of the rest is
// the signature's hexadecimal text.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t textLength = std::min<size_t>(size_t{data[0]} * 4, size - 1);
  // Copies, so that the sanitizer sees reads past either part.
  const std::string text(reinterpret_cast<const char*>(data + 1), textLength);
  const std::vector<unsigned char> signed_(data + 1 + textLength, data + size);
  const int result = VerifyRsaSha1Signature(text.c_str(), signed_.data(), static_cast<int>(signed_.size()),
                                            static_cast<int>(text.size()));
  if (result != -1 && result != 1) std::abort();
  return 0;
}
