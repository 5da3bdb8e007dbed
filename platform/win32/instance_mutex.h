#pragma once
// Named mutexes for the single-instance rule: a lock file in the user's
// runtime folder, held with flock, so the system frees it when the holding
// process dies, however it dies.
#include <string_view>

#include "win32/kernel_object.h"

namespace win32 {

// Always answers a handle for a valid name (null with ERROR_INVALID_NAME or
// ERROR_ACCESS_DENIED otherwise); GetLastError is ERROR_ALREADY_EXISTS when
// another process (or another handle) holds the name.
HANDLE CreateMutexW(BOOL initialOwner, std::wstring_view name);

}  // namespace win32
