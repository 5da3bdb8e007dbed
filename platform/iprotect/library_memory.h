#pragma once
// The memory this library hands out (texts and records, through the layers'
// shared record of handed-out memory; FreeMemory gives them back) and the
// locked memory of a field's characters.
#include <cstddef>

#include "library_memory/library_memory.h"

namespace iprotect {

using library_memory::AllocateOut;
using library_memory::CopyOut;
using library_memory::FreeOut;
using library_memory::Wipe;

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
