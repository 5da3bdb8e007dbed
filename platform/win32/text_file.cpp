#include "win32/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "win32/code_page.h"

namespace win32 {

bool ReadOpenFileBytes(int fd, std::string& content, std::size_t limit) {
  content.clear();
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  if (static_cast<unsigned long long>(st.st_size) > limit) {
    errno = EFBIG;
    return false;
  }
  if (st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      content.clear();
      return false;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    // A file that grows while it is read is held to the same bound.
    if (content.size() > limit) {
      content.clear();
      errno = EFBIG;
      return false;
    }
  }
  return true;
}

bool ReadFileBytes(const std::wstring& path, std::string& content, std::size_t limit) {
  content.clear();
  // Without waiting: a FIFO (or a device) where the file should be would
  // otherwise hold the open, and with it the caller, until someone writes.
  // What it is gets checked on the open file, so nothing can be swapped in
  // between the check and the read.
  const int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  const bool ok = ReadOpenFileBytes(fd, content, limit);
  const int error = errno;
  close(fd);
  errno = error;
  return ok;
}

bool ReadTextFile(const std::wstring& path, std::string& content) {
  if (!ReadFileBytes(path, content)) return false;
  std::string out;
  out.reserve(content.size());
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
    out.push_back(content[i]);
  }
  content = std::move(out);
  return true;
}

bool WriteFileAtomically(const std::wstring& path, std::string_view content, unsigned newMode) {
  const std::string target = NativePath(path);
  const std::string temp = target + ".tmp";
  // The one a write cut short (the process killed) left goes first; made
  // afresh, so that nothing an earlier owner put at the name is written
  // through.
  unlink(temp.c_str());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  const mode_t mode = (stat(target.c_str(), &st) == 0) ? (st.st_mode & 07777) : newMode;
  int error = 0;
  bool ok = fchmod(fd, mode) == 0;
  if (!ok) error = errno;
  std::size_t done = 0;
  while (ok && done < content.size()) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      error = n < 0 ? errno : ENOSPC;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  if (ok && fsync(fd) != 0) {
    ok = false;
    error = errno;
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    errno = error;
  }
  return ok;
}

}  // namespace win32
