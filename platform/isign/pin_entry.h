#pragma once
// Asks the user for a token's PIN through a PIN prompt program that speaks the
// Assuan protocol (the desktop's pinentry): the library never shows a window
// of its own and the PIN never passes through a page.
#include <string>

#include "isign/secret_text.h"

namespace isign {

struct PinRequest {
  std::string description;  // shown above the field
  std::string prompt;       // the field's label
  std::string error;        // shown as a warning when not empty
};

class PinEntry {
 public:
  // `program` is a path, or a name looked up on PATH.
  explicit PinEntry(std::string program) : program_(std::move(program)) {}

  // The PIN typed; throws Failure when the program cannot be started, the
  // user cancels, or the program answers something else.
  SecretText Ask(const PinRequest& request) const;

 private:
  std::string program_;
};

// Assuan's escaping of a text argument: %, CR and LF as %XX.
std::string AssuanEscape(const std::string& text);

}  // namespace isign
