#pragma once
// Memory for secrets (a protected field's characters, a token's PIN): whole
// pages of their own, locked into RAM (mlock) so they never reach swap, left
// out of core dumps, and wiped before they are released.
#include <cstddef>

namespace locked_memory {

// Overwrites `size` bytes so that the compiler cannot drop the writes.
void Wipe(void* data, std::size_t size);

// When the system refuses the lock (RLIMIT_MEMLOCK) the block still works,
// unlocked. Zero-filled when made.
class LockedBlock {
 public:
  explicit LockedBlock(std::size_t size);
  ~LockedBlock();
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;

  void* Data() const { return m_data; }
  // What the block holds: at least the size asked for (whole pages).
  std::size_t Size() const { return m_size; }
  bool Locked() const { return m_locked; }

 private:
  void* m_data = nullptr;
  std::size_t m_size = 0;  // of the mapping
  bool m_mapped = false;
  bool m_locked = false;
};

}  // namespace locked_memory
