/*
 * Makes a uniquely named folder under TMPDIR (or /tmp) and deletes it with everything inside when
 * the object goes. Also provides whole-file helpers. OverwriteUnseen changes bytes in place and
 * then restores the file's times.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/dir-XXXXXX";
  // mkdtemp fills in the XXXXXX in `pattern` itself. A failure throws, so a constructed TempDir
  // always has a folder.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Folders a test made read-only must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Directories get owner rwx back so remove_all can list and delete them. Symlinks are skipped,
    // so nothing outside the folder changes mode. Errors go to `ec`, so the destructor does not
    // throw.
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, ec);
}

std::wstring TempDir::wpath() const {
  // Widens byte by byte, one wchar_t per char.
  std::wstring out(path_.begin(), path_.end());
  return out + L"/";
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // Uses lstat, so a dangling symlink still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

bool OverwriteUnseen(const std::string& path, std::size_t offset, const std::string& bytes) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  // Opened without O_TRUNC, so bytes outside the written range are kept.
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written =
      pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes.size());
  close(fd);
  // Restores the access and modification times that stat saved before the write. Returns false if
  // stat, open, a short pwrite or utimensat fails.
  const timespec times[2] = {st.st_atim, st.st_mtim};
  return written && utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace testing_support
