/*
 * Sets the caller's code and copies the failure message, cut to 255 bytes plus a NUL, into the
 * caller's buffer.
 */
#include "iprotect/error_codes.h"

#include <algorithm>
#include <cstring>

namespace iprotect {

void Report(const Failure& failure, int& code, char** message) {
  code = failure.code;
  if (message == nullptr || *message == nullptr) return;
  const std::size_t n = std::min(failure.message.size(), kMessageBufferSize - 1);
  std::memcpy(*message, failure.message.data(), n);
  (*message)[n] = '\0';
}

}  // namespace iprotect
