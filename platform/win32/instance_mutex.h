#pragma once
// Named mutexes for the single-instance rule: a lock file in the user's
// runtime folder, held with flock, so the system frees it when the holding
// process dies, however it dies.
#include <string>
#include <string_view>

#include "win32/kernel_object.h"

namespace win32 {

// Always answers a handle for a valid name (null with ERROR_INVALID_NAME or
// ERROR_ACCESS_DENIED otherwise); GetLastError is ERROR_ALREADY_EXISTS when
// another process (or another handle) holds the name.
HANDLE CreateMutexW(BOOL initialOwner, std::wstring_view name);

// The folder the lock files live in: $XDG_RUNTIME_DIR when it is a real
// folder of this user that no one else may enter (mode 0700), or else a
// folder "ridor-<uid>" in /tmp, made when missing. The fallback is shared
// ground, so it too is used only when it is such a folder; otherwise
// `refusal` says why and CreateMutexW answers ERROR_ACCESS_DENIED.
struct MutexFolder {
  std::string path;
  std::string refusal;  // empty when the folder is usable
  // Why $XDG_RUNTIME_DIR was passed over (empty when it is used or unset).
  std::string runtimeSkipped;
};
MutexFolder FindMutexFolder();

// Puts the fallback folder below `base` instead of /tmp (empty restores /tmp).
void SetMutexFallbackBaseForTesting(std::string base);

}  // namespace win32
