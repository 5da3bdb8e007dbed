#include "isign/secret_text.h"

#include "isign/library_memory.h"

namespace isign {
namespace {
constexpr std::size_t kReserve = 256;
}  // namespace

SecretText::SecretText(SecretText&& other) noexcept : bytes_(std::move(other.bytes_)) {}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    Clear();
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}

void SecretText::Append(char c) {
  if (bytes_.size() == bytes_.capacity()) {
    // Move to a bigger block by hand so the old one is wiped first.
    std::vector<char> bigger;
    bigger.reserve(bytes_.capacity() < kReserve ? kReserve : bytes_.capacity() * 2);
    bigger.assign(bytes_.begin(), bytes_.end());
    Clear();
    bytes_ = std::move(bigger);
  }
  bytes_.push_back(c);
}

void SecretText::Clear() {
  Wipe(bytes_.data(), bytes_.capacity());
  bytes_.clear();
}

}  // namespace isign
