#include "win32/file_version.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>

#include "win32/code_page.h"
#include "win32/text_file.h"

namespace win32 {
namespace {

// "VS_VERSION_INFO" in UTF-16LE, NUL-terminated, padded to 4 bytes.
std::string Key() {
  std::string key = WideToUtf16Le(L"VS_VERSION_INFO");
  key.append(2, '\0');
  while (key.size() % 4 != 0) key += '\0';
  return key;
}

constexpr std::size_t kInfoSize = sizeof(VS_FIXEDFILEINFO);

// The offset of the fixed information in the file's bytes, or npos.
std::size_t FindBlock(std::string_view bytes) {
  const std::string key = Key();
  for (std::size_t at = bytes.find(key); at != std::string_view::npos; at = bytes.find(key, at + 1)) {
    const std::size_t info = at + key.size();
    if (info + kInfoSize > bytes.size()) break;
    DWORD signature = 0;
    std::memcpy(&signature, bytes.data() + info, sizeof signature);
    if (signature == 0xFEEF04BDu) return info;
  }
  return std::string_view::npos;
}

// Reads exactly size bytes at offset; false on a short read or an error.
bool ReadAt(int fd, void* buffer, std::size_t size, off_t offset) {
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = pread(fd, out, size, offset);
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// A section table or a section beyond this is no version's: the file is
// then read whole, as any other file.
constexpr std::uint64_t kMaxElfPartSize = 1u << 20;

// The bytes of the ELF file's version section (the build puts the
// executable's version block into a section of its own), read through the
// section table alone: a few kilobytes instead of the whole executable,
// which carries tens of megabytes of debugging information. nullopt when the
// file is no 64-bit little-endian ELF file or has no such section.
std::optional<std::string> ReadVersionSection(const std::wstring& path) {
  const int fd = open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  Elf64_Ehdr header;
  if (!ReadAt(fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum ||
      header.e_shnum * sizeof(Elf64_Shdr) > kMaxElfPartSize) {
    return std::nullopt;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), static_cast<off_t>(header.e_shoff))) {
    return std::nullopt;
  }
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  if (names.sh_size > kMaxElfPartSize) return std::nullopt;
  std::string nameTable(names.sh_size, '\0');
  if (!ReadAt(fd, nameTable.data(), nameTable.size(), static_cast<off_t>(names.sh_offset))) return std::nullopt;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= nameTable.size() || section.sh_type == SHT_NOBITS) continue;
    if (std::string_view(nameTable.c_str() + section.sh_name) != kVersionSectionName) continue;
    if (section.sh_size > kMaxElfPartSize) return std::nullopt;
    std::string bytes(section.sh_size, '\0');
    if (!ReadAt(fd, bytes.data(), bytes.size(), static_cast<off_t>(section.sh_offset))) return std::nullopt;
    return bytes;
  }
  return std::nullopt;
}

std::atomic<const unsigned char*> g_ownBlock{nullptr};
std::atomic<std::size_t> g_ownBlockSize{0};

// Whether path names the running executable itself (and no test has put
// another one in its place).
bool IsOwnExecutable(const std::wstring& path) {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 && WideToUtf8(path) == std::string_view(buffer, static_cast<std::size_t>(n));
}

// The fixed information of the file's version block: from the running
// program's memory when path is its own executable, from its version
// section when it has one holding the block, else from a search of the whole
// file (files stamped by tools, and other formats).
std::optional<std::string> ReadFixedInfo(const std::wstring& path) {
  if (const unsigned char* own = g_ownBlock.load(std::memory_order_acquire); own != nullptr && IsOwnExecutable(path)) {
    const std::string_view block(reinterpret_cast<const char*>(own), g_ownBlockSize.load(std::memory_order_relaxed));
    if (const std::size_t at = FindBlock(block); at != std::string_view::npos) {
      return std::string(block.substr(at, kInfoSize));
    }
  }
  if (const auto section = ReadVersionSection(path)) {
    if (const std::size_t at = FindBlock(*section); at != std::string_view::npos) return section->substr(at, kInfoSize);
  }
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return std::nullopt;
  const std::size_t at = FindBlock(bytes);
  if (at == std::string_view::npos) return std::nullopt;
  return bytes.substr(at, kInfoSize);
}

}  // namespace

void SetOwnVersionResource(const unsigned char* block, std::size_t size) {
  g_ownBlockSize.store(size, std::memory_order_relaxed);
  g_ownBlock.store(block, std::memory_order_release);
}

std::vector<unsigned char> MakeVersionResource(unsigned a, unsigned b, unsigned c, unsigned d) {
  VS_FIXEDFILEINFO info;
  info.dwFileVersionMS = info.dwProductVersionMS = (a & 0xFFFF) << 16 | (b & 0xFFFF);
  info.dwFileVersionLS = info.dwProductVersionLS = (c & 0xFFFF) << 16 | (d & 0xFFFF);
  const std::string key = Key();
  std::vector<unsigned char> block(key.begin(), key.end());
  const auto* raw = reinterpret_cast<const unsigned char*>(&info);
  block.insert(block.end(), raw, raw + kInfoSize);
  return block;
}

DWORD GetFileVersionInfoSizeW(const std::wstring& path) {
  return ReadFixedInfo(path) ? static_cast<DWORD>(kInfoSize) : 0;
}

BOOL GetFileVersionInfoW(const std::wstring& path, DWORD size, std::vector<unsigned char>& data) {
  const auto info = ReadFixedInfo(path);
  if (!info || size < kInfoSize) return 0;
  data.assign(info->begin(), info->end());
  return 1;
}

BOOL VerQueryValueW(const std::vector<unsigned char>& data, const std::wstring& subBlock, VS_FIXEDFILEINFO& info) {
  if (subBlock != L"\\" || data.size() < kInfoSize) return 0;
  std::memcpy(&info, data.data(), kInfoSize);
  return info.dwSignature == 0xFEEF04BDu ? 1 : 0;
}

}  // namespace win32
