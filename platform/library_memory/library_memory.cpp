/*
 * Records each block it hands out, with its requested size, in a map guarded by one mutex. FreeOut
 * can then tell its own pointers from others, wipe them by their recorded size and release them.
 */
#include "library_memory/library_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace library_memory {
namespace {

// This static empty text is never recorded, so FreeOut leaves it alone.
char g_empty[1] = {'\0'};

std::mutex g_mutex;
std::unordered_map<void*, std::size_t>& Blocks() {
  // The map is never deleted, so it stays usable for FreeOut calls during static destruction at
  // exit.
  static auto* blocks = new std::unordered_map<void*, std::size_t>;
  return *blocks;
}

}  // namespace


void* AllocateOut(std::size_t size) {
  // A zero size still allocates one byte but records zero, so nothing is wiped when it is freed.
  void* block = std::calloc(1, size == 0 ? 1 : size);
  if (block == nullptr) return nullptr;
  std::lock_guard lock(g_mutex);
  Blocks().emplace(block, size);
  return block;
}

char* CopyOut(std::string_view text) {
  // calloc zero-fills, so the extra byte is already the terminating NUL.
  auto* copy = static_cast<char*>(AllocateOut(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.data(), text.size());
  return copy;
}

char* CopyOutUnlessEmpty(std::string_view text) { return text.empty() ? g_empty : CopyOut(text); }

void FreeOut(void* pointer) {
  std::size_t size = 0;
  {
    std::lock_guard lock(g_mutex);
    const auto found = Blocks().find(pointer);
    if (found == Blocks().end()) return;
    size = found->second;
    Blocks().erase(found);
  }
  // Wiping and freeing happen after the entry is erased and outside the lock; a second FreeOut of
  // the same pointer then returns early.
  Wipe(pointer, size);
  std::free(pointer);
}

}  // namespace library_memory
