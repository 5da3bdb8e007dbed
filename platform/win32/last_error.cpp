/*
 * Keeps the Windows last-error value per thread and turns errno values from file operations into
 * Windows error codes through a small table; any errno not listed becomes ERROR_GEN_FAILURE.
 */
#include "win32/last_error.h"

#include <cerrno>

namespace win32 {
namespace {

// thread_local: each thread reads back only what it set itself, starting at ERROR_SUCCESS.
thread_local DWORD t_lastError = ERROR_SUCCESS;

struct ErrnoRow {
  int error;
  DWORD windows;
};

constexpr ErrnoRow kErrnoTable[] = {
    {0, ERROR_SUCCESS},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ELOOP, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EFBIG, ERROR_FILE_TOO_LARGE},
};

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

// Linear search in table order, so ELOOP gives ERROR_PATH_NOT_FOUND and errno 0 gives
// ERROR_SUCCESS.
DWORD ErrorOfErrno(int error) {
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.error == error) return row.windows;
  }
  return ERROR_GEN_FAILURE;
}

}  // namespace win32
