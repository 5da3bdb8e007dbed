#pragma once
// A PIN held in memory: never copied, wiped when replaced or destroyed, so no
// freed block keeps it.
#include <cstddef>
#include <string_view>
#include <vector>

namespace isign {

class SecretText {
 public:
  SecretText() = default;
  ~SecretText() { Clear(); }
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  void Append(char c);
  void Clear();
  bool empty() const { return bytes_.empty(); }
  std::size_t size() const { return bytes_.size(); }
  const char* data() const { return bytes_.data(); }
  std::string_view view() const { return {bytes_.data(), bytes_.size()}; }

 private:
  // Grows by reserving ahead, so appending never leaves an unwiped old block
  // behind for a PIN of ordinary length.
  std::vector<char> bytes_;
};

}  // namespace isign
