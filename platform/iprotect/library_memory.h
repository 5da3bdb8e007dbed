#pragma once
// The memory this library hands out: every text and record a caller gets is
// recorded here and goes back through FreeMemory, which wipes it before
// releasing it (a returned value may be a cipher of a password). A pointer
// this library did not hand out, or one already freed, is left alone.
#include <cstddef>
#include <string_view>

namespace iprotect {

// A NUL-terminated copy of `text` owned by the library until freed; null
// when memory runs out.
char* CopyOut(std::string_view text);
// A zero-filled block of `size` bytes owned by the library until freed, or
// null.
void* AllocateOut(std::size_t size);
void FreeOut(void* pointer);

// Overwrites `size` bytes so that the compiler cannot drop the writes.
void Wipe(void* data, std::size_t size);

// Memory for a field's characters: whole pages of their own, locked into
// RAM (mlock) so they never reach swap, and left out of core dumps. When the
// system refuses the lock (RLIMIT_MEMLOCK) the block still works, unlocked.
// Wiped before it is released.
class LockedBlock {
 public:
  explicit LockedBlock(std::size_t size);
  ~LockedBlock();
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;

  void* Data() const { return m_data; }
  bool Locked() const { return m_locked; }

 private:
  void* m_data = nullptr;
  std::size_t m_size = 0;  // of the mapping
  bool m_mapped = false;
  bool m_locked = false;
};

}  // namespace iprotect
