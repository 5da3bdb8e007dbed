#include "sevenzip/memory_disk.h"

#include <archive.h>
#include <archive_entry.h>

#include <locale.h>

#include <algorithm>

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

std::unique_ptr<MemoryDisk> MemoryDisk::ExtractToMemoryDisk(const std::string& archivePath, const Limits& limits,
                                                            std::string& error) {
  const Utf8Locale locale;
  std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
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
  std::unique_ptr<MemoryDisk> disk(new MemoryDisk());
  std::size_t entries = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int next = archive_read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
      error = ArchiveError(reader.get(), "damaged archive");
      return nullptr;
    }
    if (++entries > limits.maxFiles) {
      error = "too many entries";
      return nullptr;
    }
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    // 7z keeps names in UTF-16; the UTF-8 form does not depend on the locale.
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name) name = archive_entry_pathname(entry);
    const std::string path = name ? NormalizeEntryPath(name) : std::string();
    const std::uint64_t announced = archive_entry_size_is_set(entry)
                                        ? static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0))
                                        : 0;
    if (announced > limits.maxTotalBytes - disk->totalBytes_) {
      error = "the archive unpacks to more than allowed";
      return nullptr;
    }
    auto bytes = std::make_shared<std::string>();
    if (archive_entry_size_is_set(entry)) {
      // The size is known: unpack straight into the file's own buffer.
      bytes->resize(static_cast<std::size_t>(announced));
      std::size_t filled = 0;
      while (filled < bytes->size()) {
        const la_ssize_t got = archive_read_data(reader.get(), bytes->data() + filled, bytes->size() - filled);
        if (got < 0) {
          error = ArchiveError(reader.get(), "an entry does not unpack");
          return nullptr;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
      }
      if (filled != bytes->size()) {
        error = "an entry is shorter than announced";
        return nullptr;
      }
    } else {
      char block[1 << 16];
      for (;;) {
        const la_ssize_t got = archive_read_data(reader.get(), block, sizeof block);
        if (got == 0) break;
        if (got < 0) {
          error = ArchiveError(reader.get(), "an entry does not unpack");
          return nullptr;
        }
        if (static_cast<std::uint64_t>(got) > limits.maxTotalBytes - disk->totalBytes_ - bytes->size()) {
          error = "the archive unpacks to more than allowed";
          return nullptr;
        }
        bytes->append(block, static_cast<std::size_t>(got));
      }
    }
    disk->totalBytes_ += bytes->size();
    if (!path.empty()) disk->files_.emplace(path, std::move(bytes));
  }
  return disk;
}

std::shared_ptr<const std::string> MemoryDisk::Find(std::string_view path) const {
  const auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second;
}

}  // namespace sevenzip
