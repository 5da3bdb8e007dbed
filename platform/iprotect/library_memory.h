#pragma once
// The memory this library hands out: every text and record a caller gets is
// recorded here and goes back through FreeMemory, which wipes it before
// releasing it (a returned value may be a cipher of a password). A pointer
// this library did not hand out, or one already freed, is left alone.
#include <cstddef>
#include <string_view>

#include "locked_memory/locked_memory.h"

namespace iprotect {

// A NUL-terminated copy of `text` owned by the library until freed; null
// when memory runs out.
char* CopyOut(std::string_view text);
// A zero-filled block of `size` bytes owned by the library until freed, or
// null.
void* AllocateOut(std::size_t size);
void FreeOut(void* pointer);

// Wiping, and the locked memory a field's characters live in.
using locked_memory::LockedBlock;
using locked_memory::Wipe;

}  // namespace iprotect
