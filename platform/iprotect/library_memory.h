#pragma once
// The memory this library hands out (texts and records, through the layers'
// shared record of handed-out memory; FreeMemory gives them back) and the
// locked memory of a field's characters.
#include "library_memory/library_memory.h"
#include "locked_memory/locked_memory.h"

namespace iprotect {

using library_memory::AllocateOut;
using library_memory::CopyOut;
using library_memory::FreeOut;
using locked_memory::LockedBlock;
using locked_memory::Wipe;

}  // namespace iprotect
