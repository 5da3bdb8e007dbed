#include "sevenzip/memory_disk.h"

#include <archive.h>
#include <archive_entry.h>

#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "sevenzip/header_block.h"

namespace sevenzip {

namespace {

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};

// The reader turns the archive's UTF-16 names into this thread's locale's
// text; a locale without UTF-8 ("C") loses every name beyond ASCII. So the
// thread reads in C.UTF-8 while the disk is made.
class Utf8Locale {
 public:
  Utf8Locale() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
    if (utf8_) previous_ = uselocale(utf8_);
  }
  ~Utf8Locale() {
    if (!utf8_) return;
    uselocale(previous_);
    freelocale(utf8_);
  }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_ = static_cast<locale_t>(0);
};

std::string ArchiveError(archive* a, const char* what) {
  const char* text = archive_error_string(a);
  return std::string(what) + (text ? std::string(": ") + text : std::string());
}

}  // namespace

std::string NormalizeEntryPath(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  for (;;) {
    if (path.starts_with("./")) {
      path.erase(0, 2);
    } else if (path.starts_with("/")) {
      path.erase(0, 1);
    } else {
      break;
    }
  }
  if (path.empty()) return {};
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('/', start);
    const std::string_view part = std::string_view(path).substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return {};
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return path;
}

namespace {

using Reader = std::unique_ptr<archive, ArchiveFree>;

Reader OpenArchive(const std::string& archivePath, std::string& error) {
  Reader reader(archive_read_new());
  if (!reader) {
    error = "no archive reader";
    return nullptr;
  }
  // Only 7z: a package in any other form is not one of ours.
  archive_read_support_format_7zip(reader.get());
  if (archive_read_open_filename(reader.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK) {
    error = ArchiveError(reader.get(), "cannot open the archive");
    return nullptr;
  }
  return reader;
}

// The next entry; false at the end, or with `error` set when the archive is
// damaged.
bool NextEntry(archive* reader, archive_entry*& entry, std::string& error) {
  const int next = archive_read_next_header(reader, &entry);
  if (next == ARCHIVE_EOF) return false;
  if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
    error = ArchiveError(reader, "damaged archive");
    return false;
  }
  return true;
}

std::optional<std::uint64_t> AnnouncedSize(archive_entry* entry) {
  if (!archive_entry_size_is_set(entry)) return std::nullopt;
  return static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
}

// What the archive at `archivePath` may unpack to in all.
std::uint64_t Allowance(const std::string& archivePath, const MemoryDisk::Limits& limits) {
  struct stat status {};
  const std::uint64_t packed = stat(archivePath.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  const std::uint64_t byRatio =
      limits.maxRatio != 0 && packed > UINT64_MAX / limits.maxRatio ? UINT64_MAX : packed * limits.maxRatio;
  return std::min(limits.maxTotalBytes, std::max(limits.ratioFloorBytes, byRatio));
}

// Walks the headers alone (no file is unpacked) and adds up what they
// announce: false, with `error`, when the archive is damaged, holds too
// many entries or claims more than `allowance`.
bool SurveyHeaders(const std::string& archivePath, const MemoryDisk::Limits& limits, std::uint64_t allowance,
                   std::string& error) {
  const Reader reader = OpenArchive(archivePath, error);
  if (!reader) return false;
  std::size_t entries = 0;
  std::uint64_t announced = 0;
  archive_entry* entry = nullptr;
  error.clear();
  while (NextEntry(reader.get(), entry, error)) {
    if (++entries > limits.maxFiles) {
      error = "too many entries";
      return false;
    }
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const std::uint64_t size = AnnouncedSize(entry).value_or(0);
    if (size > allowance - announced) {
      error = "the archive unpacks to more than allowed";
      return false;
    }
    announced += size;
  }
  return error.empty();
}

// Reads the current entry's data, no more than `announced` bytes when the
// header gives a size, else no more than `room`; null, with `error`, when
// it does not unpack or brings more.
std::shared_ptr<std::string> ReadEntry(archive* reader, std::optional<std::uint64_t> announced, std::uint64_t room,
                                       std::string& error) {
  auto bytes = std::make_shared<std::string>();
  char block[1 << 16];
  if (announced) {
    if (*announced > room) {
      error = "the archive unpacks to more than allowed";
      return nullptr;
    }
    // The size is known and within the limits: unpack straight into the
    // file's own buffer.
    bytes->resize(static_cast<std::size_t>(*announced));
    std::size_t filled = 0;
    while (filled < bytes->size()) {
      const la_ssize_t got = archive_read_data(reader, bytes->data() + filled, bytes->size() - filled);
      if (got < 0) {
        error = ArchiveError(reader, "an entry does not unpack");
        return nullptr;
      }
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    if (filled != bytes->size()) {
      error = "an entry is shorter than announced";
      return nullptr;
    }
    // The end of the entry is where its check sum is compared.
    const la_ssize_t more = archive_read_data(reader, block, sizeof block);
    if (more != 0) {
      error = more < 0 ? ArchiveError(reader, "an entry does not unpack") : "an entry is longer than announced";
      return nullptr;
    }
    return bytes;
  }
  for (;;) {
    const la_ssize_t got = archive_read_data(reader, block, sizeof block);
    if (got == 0) break;
    if (got < 0) {
      error = ArchiveError(reader, "an entry does not unpack");
      return nullptr;
    }
    if (static_cast<std::uint64_t>(got) > room - bytes->size()) {
      error = "the archive unpacks to more than allowed";
      return nullptr;
    }
    bytes->append(block, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Reads the current entry's data through and drops it. The reader's own
// skip of an entry inside a solid block loses its place in the block on some
// versions (Debian 12's reports a good archive as a "Truncated 7-Zip file
// body" once a large entry was skipped), so an entry passed over is read like
// any other; only its bytes are not kept. A failure here is not the caller's
// concern: a damaged entry nobody wants changes nothing, and damage that
// reaches a wanted entry shows there.
void DropEntry(archive* reader) {
  char block[1 << 16];
  while (archive_read_data(reader, block, sizeof block) > 0) {
  }
}

}  // namespace

std::unique_ptr<MemoryDisk> MemoryDisk::ExtractToMemoryDisk(const std::string& archivePath, const Limits& limits,
                                                            std::string& error, const Selection& selection) {
  const Utf8Locale locale;
  const std::uint64_t allowance = Allowance(archivePath, limits);
  if (!HeaderBlockWithin(archivePath, limits.maxHeaderBytes, error)) return nullptr;
  if (!SurveyHeaders(archivePath, limits, allowance, error)) return nullptr;
  const Reader reader = OpenArchive(archivePath, error);
  if (!reader) return nullptr;
  std::unique_ptr<MemoryDisk> disk(new MemoryDisk());
  archive_entry* entry = nullptr;
  error.clear();
  while (NextEntry(reader.get(), entry, error)) {
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    // 7z keeps names in UTF-16; the UTF-8 form does not depend on the locale.
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name) name = archive_entry_pathname(entry);
    const std::string path = name ? NormalizeEntryPath(name) : std::string();
    const std::optional<std::uint64_t> announced = AnnouncedSize(entry);
    // A name held twice keeps its first entry; an entry not wanted is
    // read through without being kept.
    if (path.empty() || disk->files_.contains(path) ||
        (selection.wants && !selection.wants(path, announced.value_or(0)))) {
      DropEntry(reader.get());
      continue;
    }
    std::shared_ptr<std::string> bytes = ReadEntry(reader.get(), announced, allowance - disk->totalBytes_, error);
    if (!bytes) return nullptr;
    disk->totalBytes_ += bytes->size();
    disk->files_.emplace(path, std::move(bytes));
    if (selection.stopAfter != 0 && disk->files_.size() >= selection.stopAfter) break;
  }
  if (!error.empty()) return nullptr;
  return disk;
}

std::unique_ptr<MemoryDisk> MemoryDisk::ExtractToMemoryDisk(const std::string& archivePath, const Limits& limits,
                                                            std::string& error) {
  return ExtractToMemoryDisk(archivePath, limits, error, Selection{});
}

std::shared_ptr<const std::string> MemoryDisk::Find(std::string_view path) const {
  const auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second;
}

}  // namespace sevenzip
