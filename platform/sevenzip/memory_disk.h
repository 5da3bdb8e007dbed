#pragma once
// The memory disk: every regular file of a 7z archive (LZMA, LZMA2, BCJ,
// BCJ2, PPMd, deflate, bzip2, stored) read into memory at once, so that
// nothing of the archive is ever extracted to a folder where someone else
// could change it between its check and its use. Files are found by their
// path inside the archive, with "/" separators and no leading "./" or "/".
// A disk does not change once made: any thread may read it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace sevenzip {

class MemoryDisk {
 public:
  // What an archive may unpack to: an archive that claims more is refused
  // before its bytes are kept (a small download must not fill the memory).
  struct Limits {
    std::uint64_t maxTotalBytes = std::uint64_t{1} << 30;
    std::size_t maxFiles = 100000;
  };

  // Null, with the reason in `error`, when the file is not a readable 7z
  // archive, an entry fails to unpack (a truncated or damaged archive), or
  // the limits are passed.
  static std::unique_ptr<MemoryDisk> ExtractToMemoryDisk(const std::string& archivePath, const Limits& limits,
                                                         std::string& error);

  // The bytes of the file at `path`, or null. A name the archive holds twice
  // keeps its first entry.
  std::shared_ptr<const std::string> Find(std::string_view path) const;
  std::size_t FileCount() const { return files_.size(); }
  std::uint64_t TotalBytes() const { return totalBytes_; }

 private:
  MemoryDisk() = default;
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> files_;
  std::uint64_t totalBytes_ = 0;
};

// The path an archive entry is found under: "\" becomes "/", leading "./"
// and "/" go. Empty for a name with a "." or ".." component or an empty one
// in the middle, which names no file of a front end.
std::string NormalizeEntryPath(std::string_view name);

}  // namespace sevenzip
