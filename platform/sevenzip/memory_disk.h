#pragma once
// The memory disk: the regular files of a 7z archive (LZMA, LZMA2, BCJ,
// BCJ2, PPMd, deflate, bzip2, stored) read into memory at once, so that
// nothing of the archive is ever extracted to a folder where someone else
// could change it between its check and its use. Files are found by their
// path inside the archive, with "/" separators and no leading "./" or "/".
// A disk does not change once made: any thread may read it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace sevenzip {

class MemoryDisk {
 public:
  // What an archive may unpack to. Before any file is read, the sizes its
  // header gives are added up, and an archive that claims more than
  // min(maxTotalBytes, max(ratioFloorBytes, maxRatio x its own size)) is
  // refused: a small download must not fill the memory (a few hundred KB
  // of 7z can name gigabytes of zeros). Reading never goes past a file's
  // announced size. Before that, the header block itself, stored and as it
  // unpacks, may be no larger than maxHeaderBytes: the reader holds every
  // entry it names before a single one can be counted.
  struct Limits {
    std::uint64_t maxTotalBytes = std::uint64_t{1} << 30;
    std::uint64_t maxRatio = 100;
    std::uint64_t ratioFloorBytes = std::uint64_t{1} << 20;
    std::size_t maxFiles = 100000;
    std::uint64_t maxHeaderBytes = std::uint64_t{4} << 20;
  };
  // Which regular files are read: `wants` gets each one's path and its size
  // by the archive's header (null: every file); reading ends once
  // `stopAfter` files are read (0: at the archive's end). A file not wanted
  // is never held in memory (it is read through: the entries of a solid
  // block are read in order, never skipped).
  struct Selection {
    std::function<bool(const std::string& path, std::uint64_t size)> wants;
    std::size_t stopAfter = 0;
  };

  // Null, with the reason in `error`, when the file is not a readable 7z
  // archive, a file read fails to unpack (a truncated or damaged archive),
  // or the limits are passed.
  static std::unique_ptr<MemoryDisk> ExtractToMemoryDisk(const std::string& archivePath, const Limits& limits,
                                                         std::string& error, const Selection& selection);
  // Every regular file.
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
