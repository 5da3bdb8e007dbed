/*
 * Bounds page text before copying it and hands the last error out once, as memory the caller
 * frees.
 */
#include "isign/library_call.h"

#include <cstring>

#include "isign/library_memory.h"

namespace isign {

std::string CheckedText(const char* text, std::size_t max, const char* what) {
  if (text == nullptr) return {};
  // Stops scanning at max + 1 bytes, enough to tell an overlong text.
  const std::size_t length = strnlen(text, max + 1);
  if (length > max) throw Failure(std::string(what) + " is longer than " + std::to_string(max) + " bytes");
  return std::string(text, length);
}

char* TakeLastError(std::optional<std::string>& lastError) {
  if (!lastError) return nullptr;
  char* text = CopyOut(*lastError);
  lastError.reset();
  return text;
}

}  // namespace isign
