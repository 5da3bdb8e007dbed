#include "win32/instance_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "win32/last_error.h"

namespace win32 {
namespace {

class NamedMutex final : public KernelObject {
 public:
  explicit NamedMutex(int fd) : fd_(fd) {}
  ~NamedMutex() override { close(fd_); }
  // Waiting for another process's instance is not something the program
  // does; the handle only marks ownership.
  bool Wait(std::optional<std::chrono::milliseconds>) override { return false; }

 private:
  int fd_;
};

std::string LockFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
  const std::string folder = "/tmp/ridor-" + std::to_string(getuid());
  mkdir(folder.c_str(), 0700);
  return folder;
}

}  // namespace

HANDLE CreateMutexW(BOOL, std::wstring_view name) {
  // The name becomes a file name: only plain characters, nothing that could
  // climb out of the folder.
  std::string fileName = "ridor-mutex-";
  for (wchar_t c : name) {
    const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                       (c >= L'0' && c <= L'9') || c == L'-' || c == L'_';
    if (!plain) {
      SetLastError(ERROR_INVALID_NAME);
      return nullptr;
    }
    fileName += static_cast<char>(c);
  }
  if (name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  const std::string path = LockFolder() + "/" + fileName;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  SetLastError(flock(fd, LOCK_EX | LOCK_NB) == 0 ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return new NamedMutex(fd);
}

}  // namespace win32
