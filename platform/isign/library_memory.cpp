/*
 * Records every handed-out block with its size in a process-wide map under one mutex, so freeing
 * can wipe exactly that many bytes and ignore unknown pointers.
 */
#include "isign/library_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace isign {
namespace {

char g_empty[1] = {'\0'};

std::mutex g_mutex;
std::unordered_map<void*, std::size_t>& Blocks() {
  // Never destroyed, so it stays usable at process exit.
  static auto* blocks = new std::unordered_map<void*, std::size_t>;
  return *blocks;
}

}  // namespace

char* CopyOut(std::string_view text) {
  // The static empty text is never recorded, so FreeOut ignores it.
  if (text.empty()) return g_empty;
  auto* copy = static_cast<char*>(std::calloc(1, text.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  std::lock_guard lock(g_mutex);
  Blocks().emplace(copy, text.size() + 1);
  return copy;
}

void FreeOut(void* pointer) {
  std::size_t size = 0;
  {
    std::lock_guard lock(g_mutex);
    const auto found = Blocks().find(pointer);
    if (found == Blocks().end()) return;
    size = found->second;
    Blocks().erase(found);
  }
  Wipe(pointer, size);
  std::free(pointer);
}

}  // namespace isign
