/*
 * Checks how large a 7z file's header block is, both as stored and, when packed, as it unpacks,
 * before an archive reader parses it. HeaderBlockWithin checks the signature and reads the fixed
 * start header, which gives the block's offset and size. It bounds both values, then reads the
 * block itself into memory. When the block's first byte marks a packed header, LargestUnpackSize
 * walks the streams info that follows with a Cursor and returns the largest unpack size listed
 * there. A read past the block's end leaves the cursor failed, and each parsing loop stops on
 * that, so damaged input ends in a refusal.
 */
#include "sevenzip/header_block.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace sevenzip {

namespace {

// Compared against the first six bytes of the file; any other start is refused as no 7z archive.
constexpr unsigned char kSignature[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
// Size of the fixed start header; the block's offset counts from its end, so the block starts at
// 32 + offset.
constexpr std::size_t kStartHeaderBytes = 32;

// Property ids of the header's grammar.
enum : unsigned char {
  kEnd = 0x00,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kEncodedHeader = 0x17,
};

// Numbers in 7z headers are little-endian, their length in the leading one
// bits of the first byte; a cursor that runs out of bytes stays failed.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  bool Ok() const { return ok_; }
  // Past the end it returns 0 and fails the cursor for good; later reads keep returning 0, and the
  // callers' Ok checks stop on that.
  unsigned char Byte() {
    if (pos_ >= bytes_.size()) {
      ok_ = false;
      return 0;
    }
    return static_cast<unsigned char>(bytes_[pos_++]);
  }
  // Example: bytes 0x81 0x2C. The first byte's top bit is set, so 0x2C is read as the low byte;
  // its next bit is clear, so its remaining six bits, 0x01, become the next byte: 0x2C | 0x100 =
  // 300. A first byte of 0xFF takes the eight following bytes whole.
  std::uint64_t Number() {
    const unsigned char first = Byte();
    std::uint64_t value = 0;
    unsigned char mask = 0x80;
    for (int i = 0; i < 8; ++i) {
      if ((first & mask) == 0) return value | (std::uint64_t{first & (mask - 1u)} << (8 * i));
      value |= std::uint64_t{Byte()} << (8 * i);
      mask >>= 1;
    }
    return value;
  }
  // A count beyond the bytes left fails the cursor and moves it to the end, so no later read
  // succeeds.
  void Skip(std::uint64_t count) {
    if (count > bytes_.size() - pos_) {
      ok_ = false;
      pos_ = bytes_.size();
      return;
    }
    pos_ += static_cast<std::size_t>(count);
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Eight bytes, least significant first, as the start header stores its fields.
std::uint64_t LittleEndian(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// A digest list: all-defined byte (or a bit per item), then four bytes per
// defined item.
void SkipDigests(Cursor& cursor, std::uint64_t count) {
  // A nonzero first byte means every item has a digest; a zero one is followed by one bit per
  // item, highest bit first, eight items per byte.
  std::uint64_t defined = count;
  if (cursor.Byte() == 0) {
    defined = 0;
    unsigned char bits = 0;
    for (std::uint64_t i = 0; i < count && cursor.Ok(); ++i) {
      if (i % 8 == 0) bits = cursor.Byte();
      if (bits & (0x80 >> (i % 8))) ++defined;
    }
  }
  // Capping the count keeps defined * 4 from wrapping; a count this large exceeds any block, so
  // Skip fails the cursor.
  if (defined > UINT64_MAX / 4) defined = UINT64_MAX / 4;
  cursor.Skip(defined * 4);
}

// The largest unpack size the streams info of a packed header gives, or
// nothing when it does not parse (then the reader refuses it too).
std::optional<std::uint64_t> LargestUnpackSize(Cursor& cursor) {
  // The pack info is optional: when present, its pack position and stream count are read and its
  // size and digest lists are skipped up to its end marker; any other property there refuses the
  // header.
  unsigned char id = cursor.Byte();
  if (id == kPackInfo) {
    cursor.Number();  // where the packed streams start
    const std::uint64_t streams = cursor.Number();
    for (id = cursor.Byte(); cursor.Ok() && id != kEnd; id = cursor.Byte()) {
      if (id == kSize) {
        for (std::uint64_t i = 0; i < streams && cursor.Ok(); ++i) cursor.Number();
      } else if (id == kCrc) {
        SkipDigests(cursor, streams);
      } else {
        return std::nullopt;
      }
    }
    id = cursor.Byte();
  }
  // Unpack info must follow, and it must open with the folder list.
  if (id != kUnpackInfo || cursor.Byte() != kFolder) return std::nullopt;
  const std::uint64_t folders = cursor.Number();
  if (cursor.Byte() != 0) return std::nullopt;  // folders kept elsewhere: no packed header does that
  std::uint64_t outStreams = 0;
  for (std::uint64_t f = 0; f < folders && cursor.Ok(); ++f) {
    const std::uint64_t coders = cursor.Number();
    std::uint64_t folderIn = 0;
    std::uint64_t folderOut = 0;
    for (std::uint64_t c = 0; c < coders && cursor.Ok(); ++c) {
      // Each coder's flag byte: the low four bits give the codec id's length, 0x10 adds its in and
      // out stream counts (else one each), 0x20 adds a length-prefixed property block.
      const unsigned char flags = cursor.Byte();
      cursor.Skip(flags & 0x0F);  // the codec id
      std::uint64_t in = 1;
      std::uint64_t out = 1;
      if (flags & 0x10) {
        in = cursor.Number();
        out = cursor.Number();
      }
      if (flags & 0x20) cursor.Skip(cursor.Number());  // the codec's properties
      folderIn += in;
      folderOut += out;
    }
    // Refusing folderIn + 1 < folderOut keeps packed below from wrapping. Example: one plain coder
    // gives in = out = 1, no bind pairs, and one packed stream, so no indices are listed.
    if (folderOut == 0 || folderIn + 1 < folderOut) return std::nullopt;
    // A folder joins its out streams with out - 1 bind pairs, two numbers each.
    const std::uint64_t bindPairs = folderOut - 1;
    for (std::uint64_t b = 0; b < bindPairs && cursor.Ok(); ++b) {
      cursor.Number();
      cursor.Number();
    }
    const std::uint64_t packed = folderIn - bindPairs;
    if (packed > 1) {
      for (std::uint64_t p = 0; p < packed && cursor.Ok(); ++p) cursor.Number();
    }
    outStreams += folderOut;
  }
  // The unpack sizes follow, one per out stream over all folders; the largest is what the header
  // unpacks to.
  if (!cursor.Ok() || cursor.Byte() != kCodersUnpackSize) return std::nullopt;
  std::uint64_t largest = 0;
  for (std::uint64_t s = 0; s < outStreams && cursor.Ok(); ++s) largest = std::max(largest, cursor.Number());
  if (!cursor.Ok()) return std::nullopt;
  return largest;
}

// Closes the descriptor when the scope ends; copying is deleted so it is closed once.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() {
    if (fd_ >= 0) close(fd_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

// pread may return fewer bytes than asked, and the loop resumes at the advanced offset; end of
// file (0) or an error fails the read.
bool ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t got = pread(fd, out, size, static_cast<off_t>(offset));
    if (got <= 0) return false;
    out += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace

bool HeaderBlockWithin(const std::string& archivePath, std::uint64_t maxBytes, std::string& error) {
  const int fd = open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open the archive: ") + std::strerror(errno);
    return false;
  }
  const FileCloser closer(fd);
  struct stat status {};
  unsigned char start[kStartHeaderBytes];
  if (fstat(fd, &status) != 0 || !ReadAt(fd, start, sizeof start, 0) ||
      std::memcmp(start, kSignature, sizeof kSignature) != 0) {
    error = "not a 7z archive";
    return false;
  }
  const std::uint64_t fileSize = static_cast<std::uint64_t>(status.st_size);
  // The offset and size fields sit at bytes 12 and 20 of the start header.
  const std::uint64_t offset = LittleEndian(start + 12);
  const std::uint64_t size = LittleEndian(start + 20);
  // Checked before the block is allocated, so the buffer below never exceeds maxBytes.
  if (size > maxBytes) {
    error = "the archive's header is larger than allowed";
    return false;
  }
  // The 32-byte start header was read, so fileSize is at least 32 and this cannot wrap; the block
  // must end within the file.
  const std::uint64_t room = fileSize - kStartHeaderBytes;
  if (offset > room || size > room - offset) {
    error = "the archive's header lies outside the file";
    return false;
  }
  std::string header(static_cast<std::size_t>(size), '\0');
  if (!ReadAt(fd, header.data(), header.size(), kStartHeaderBytes + offset)) {
    error = "the archive's header cannot be read";
    return false;
  }
  Cursor cursor(header);
  // An empty block, or one that does not open with the packed-header marker, is the header itself,
  // already within maxBytes.
  if (header.empty() || cursor.Byte() != kEncodedHeader) return true;
  // A packed header is small here and large once unpacked: its folders give
  // what it unpacks to, and the reader unpacks no more than that.
  const std::optional<std::uint64_t> unpacked = LargestUnpackSize(cursor);
  if (!unpacked) {
    error = "the archive's packed header is damaged";
    return false;
  }
  if (*unpacked > maxBytes) {
    error = "the archive's header unpacks to more than allowed";
    return false;
  }
  return true;
}

}  // namespace sevenzip
