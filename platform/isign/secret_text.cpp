/*
 * Grows the PIN one character at a time in a locked block, doubling it when full and moving
 * ownership on moves so only one object holds the text.
 */
#include "isign/secret_text.h"

#include <cstring>
#include <utility>

namespace isign {

SecretText::SecretText(SecretText&& other) noexcept
    : block_(std::move(other.block_)), size_(std::exchange(other.size_, 0)) {}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    block_ = std::move(other.block_);  // the block replaced wipes itself
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void SecretText::Append(char c) {
  if (!block_ || size_ == block_->Size()) {
    // Doubling keeps appends cheap: a text of n characters moves at most about log2 n times.
    auto bigger = std::make_unique<locked_memory::LockedBlock>(block_ ? block_->Size() * 2 : 1);
    if (block_) std::memcpy(bigger->Data(), block_->Data(), size_);
    block_ = std::move(bigger);
  }
  static_cast<char*>(block_->Data())[size_++] = c;
}

void SecretText::Clear() {
  if (block_) locked_memory::Wipe(block_->Data(), size_);
  size_ = 0;
}

}  // namespace isign
