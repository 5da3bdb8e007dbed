#pragma once
// A PIN held in memory: in locked pages of its own (never swapped, left out
// of core dumps), never copied, wiped when cleared, replaced or destroyed,
// so no freed block keeps it.
#include <cstddef>
#include <memory>
#include <string_view>

#include "locked_memory/locked_memory.h"

namespace isign {

class SecretText {
 public:
  SecretText() = default;
  ~SecretText() = default;  // the block wipes itself
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  void Append(char c);
  // Wipes the text; the block stays for the next one.
  void Clear();
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const char* data() const { return block_ ? static_cast<const char*>(block_->Data()) : ""; }
  std::string_view view() const { return {data(), size_}; }
  // Whether the text's memory is locked into RAM (false before the first
  // character, or when the system refused the lock).
  bool Locked() const { return block_ && block_->Locked(); }

 private:
  // A block of whole pages, made at the first character; a text that
  // outgrows it moves to a larger one, and the old one is wiped as it goes.
  std::unique_ptr<locked_memory::LockedBlock> block_;
  std::size_t size_ = 0;
};

}  // namespace isign
