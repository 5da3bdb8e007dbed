#include "win32/instance_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

std::mutex g_baseMutex;
std::string g_fallbackBase = "/tmp";

std::string FallbackBase() {
  std::lock_guard lock(g_baseMutex);
  return g_fallbackBase;
}

std::string OctalMode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why `path` may not hold the lock: empty for a real folder (not a link) of
// this user that no one else may enter.
std::string PrivateFolderProblem(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return path + ": " + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return path + " is not a folder";
  if (info.st_uid != getuid()) return path + " belongs to uid " + std::to_string(info.st_uid);
  if ((info.st_mode & 07777) != 0700) return path + " has mode " + OctalMode(info.st_mode) + ", not 0700";
  return {};
}

}  // namespace

MutexFolder FindMutexFolder() {
  // A runtime folder that is gone or not this user's alone (a session
  // environment kept across su or sudo, or one that outlived its session)
  // would give each start a lock no other start sees: the start then uses
  // the same folder as a session without one.
  std::string runtimeProblem;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    runtimeProblem = PrivateFolderProblem(runtime);
    if (runtimeProblem.empty()) return {runtime, {}, {}};
  }
  MutexFolder folder{FallbackBase() + "/ridor-" + std::to_string(getuid()), {}, std::move(runtimeProblem)};
  // Another account may have made the folder first, to hold our lock or to
  // watch it; only a folder that is ours alone decides who runs.
  if (mkdir(folder.path.c_str(), 0700) == 0) chmod(folder.path.c_str(), 0700);  // whatever the umask
  folder.refusal = PrivateFolderProblem(folder.path);
  return folder;
}

void SetMutexFallbackBaseForTesting(std::string base) {
  std::lock_guard lock(g_baseMutex);
  g_fallbackBase = base.empty() ? "/tmp" : std::move(base);
}

HANDLE CreateMutexW(BOOL, std::wstring_view name) {
  // The name becomes a file name: only plain characters, nothing that could
  // climb out of the folder.
  std::string fileName = "ridor-mutex-";
  for (wchar_t c : name) {
    const bool plain =
        (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_';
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
  const MutexFolder folder = FindMutexFolder();
  if (!folder.refusal.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::string path = folder.path + "/" + fileName;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  SetLastError(flock(fd, LOCK_EX | LOCK_NB) == 0 ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return new NamedMutex(fd);
}

}  // namespace win32
