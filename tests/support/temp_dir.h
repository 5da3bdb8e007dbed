#pragma once
// A folder of the test's own inside the sandbox, removed with the object.
#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, with no trailing "/".
  const std::string& path() const { return path_; }
  std::wstring wpath() const;  // with a trailing "/"
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Whole-file helpers for fixtures.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Writes `bytes` over the file's own at `offset`, in place (the same file,
// the size unchanged when it fits), and puts its modification time back: a
// change only a read of the file can see.
bool OverwriteUnseen(const std::string& path, std::size_t offset, const std::string& bytes);

}  // namespace testing_support
