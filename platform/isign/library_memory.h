#pragma once
// The texts this library hands out: each one is recorded and goes back
// through FreeMemory, which wipes it before releasing it (a returned text may
// be a request or a signature the caller would rather not leave in freed
// memory). A pointer the library did not hand out, or one already freed, is
// left alone. An empty text is never allocated.
#include <cstddef>
#include <string_view>

#include "locked_memory/locked_memory.h"

namespace isign {

// A NUL-terminated copy of `text` owned by the caller until freed; a static
// empty text for an empty `text`; null when memory runs out.
char* CopyOut(std::string_view text);
void FreeOut(void* pointer);

using locked_memory::Wipe;

}  // namespace isign
