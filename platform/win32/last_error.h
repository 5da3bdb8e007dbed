#pragma once
// The calling thread's last error, as GetLastError/SetLastError keep it.
#include "win32/scalar_types.h"

namespace win32 {

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;

DWORD GetLastError();
void SetLastError(DWORD error);

// The Windows error a file operation reports where the system said `error`
// (an errno value): ENOENT is ERROR_FILE_NOT_FOUND, a missing or non-folder
// step of the path ERROR_PATH_NOT_FOUND, a refusal ERROR_ACCESS_DENIED, a full
// disk ERROR_DISK_FULL, a file too large ERROR_FILE_TOO_LARGE; anything else
// ERROR_GEN_FAILURE.
DWORD ErrorOfErrno(int error);

}  // namespace win32
