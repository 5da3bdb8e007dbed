/*
 * Wipe clears memory with explicit_bzero, which the compiler does not drop. LockedBlock takes a
 * page-rounded anonymous mapping, tries to lock it in RAM and excludes it from core dumps, and
 * falls back to calloc when mapping fails. Its destructor wipes the whole block before unlocking
 * and unmapping or freeing it.
 */
#include "locked_memory/locked_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace locked_memory {

void Wipe(void* data, std::size_t size) {
  if (data != nullptr) explicit_bzero(data, size);
}

LockedBlock::LockedBlock(std::size_t size) {
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t pageSize = page > 0 ? static_cast<std::size_t>(page) : 4096;
  // Rounds up to whole pages: 5000 bytes with 4096-byte pages gives 8192, and a size of 0 gives
  // one page.
  m_size = (size + pageSize - 1) / pageSize * pageSize;
  if (m_size == 0) m_size = pageSize;
  void* mapping = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping != MAP_FAILED) {
    m_data = mapping;
    m_mapped = true;
    // A failed mlock is tolerated and the block stays usable; m_locked records it so the
    // destructor unlocks only what was locked.
    m_locked = mlock(m_data, m_size) == 0;
    madvise(m_data, m_size, MADV_DONTDUMP);
  } else {
    // The fallback block is neither locked nor mapped; m_size becomes 0 when calloc also fails,
    // and m_data stays null.
    m_size = size == 0 ? 1 : size;
    m_data = std::calloc(1, m_size);
    if (m_data == nullptr) m_size = 0;
  }
}

LockedBlock::~LockedBlock() {
  if (m_data == nullptr) return;
  Wipe(m_data, m_size);
  if (!m_mapped) {
    std::free(m_data);
    return;
  }
  if (m_locked) munlock(m_data, m_size);
  munmap(m_data, m_size);
}

}  // namespace locked_memory
