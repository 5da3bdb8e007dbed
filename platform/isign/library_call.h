#pragma once
// What every public call of the token libraries (signing and enrollment)
// shares: page text is length-checked before anything reads it, a failure
// inside becomes the instance's last error and never leaves as an exception,
// and that error is handed out once.
#include <cstddef>
#include <new>
#include <optional>
#include <string>

#include "isign/failure.h"

namespace isign {

// Page text reaching the libraries is cut off at these lengths, so a page
// cannot make them copy, hash or send to the token without bound.
inline constexpr std::size_t kMaxTokenLabel = 32;  // a PKCS#11 token label
inline constexpr std::size_t kMaxDn = 1024;

// A page's text, refused (Failure) when longer than `max` bytes; only
// max + 1 bytes are ever read of it. Null counts as empty.
std::string CheckedText(const char* text, std::size_t max, const char* what);

// Runs `work`; true when it succeeded, else the failure's text is in
// `lastError`. Nothing thrown inside escapes.
template <typename Work>
bool GuardedCall(std::optional<std::string>& lastError, Work&& work) {
  lastError.reset();
  try {
    work();
    return true;
  } catch (const Failure& failure) {
    lastError = failure.what();
  } catch (const std::bad_alloc&) {
    lastError = "out of memory";
  } catch (const std::exception& error) {
    lastError = std::string("internal error: ") + error.what();
  }
  return false;
}

// The last error as a text the caller frees through the library (null when
// there is none); it is told once.
char* TakeLastError(std::optional<std::string>& lastError);

}  // namespace isign
