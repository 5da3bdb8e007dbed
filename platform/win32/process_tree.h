#pragma once
// Ending a process with all its descendants ("taskkill /f /t /pid").
#include <sys/types.h>

#include "win32/types.h"

namespace win32 {

enum class KillScope {
  AnyProgram,
  // Only when the process runs this same executable: a recorded process id
  // that a later, unrelated program reuses is left alone.
  SameProgram,
};

// Stops the tree first, so no child escapes by being re-parented, then kills
// it. FALSE_ when the process does not exist, is out of scope or may not be
// signalled.
BOOL KillProcessTree(pid_t pid, KillScope scope);

}  // namespace win32
