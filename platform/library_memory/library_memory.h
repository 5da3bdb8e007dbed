#pragma once
// The memory a platform library hands out across its border: every text and
// record a caller gets is recorded here and goes back through FreeOut, which
// wipes it before releasing it (a returned value may be a cipher of a
// password, a key request or a signature the caller would rather not leave
// in freed memory). A pointer this did not hand out, or one already freed, is
// left alone. Any thread.
#include <cstddef>
#include <string_view>

#include "locked_memory/locked_memory.h"

namespace library_memory {

// A zero-filled block of `size` bytes owned by the library until freed, or
// null when memory runs out.
void* AllocateOut(std::size_t size);
// A NUL-terminated copy of `text` owned by the library until freed; null
// when memory runs out.
char* CopyOut(std::string_view text);
// As CopyOut, but an empty `text` answers a static empty text that is never
// allocated (and that FreeOut leaves alone).
char* CopyOutUnlessEmpty(std::string_view text);
void FreeOut(void* pointer);

using locked_memory::Wipe;

}  // namespace library_memory
