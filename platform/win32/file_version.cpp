#include "win32/file_version.h"

#include <algorithm>
#include <cstring>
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

}  // namespace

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
  std::string bytes;
  if (!ReadFileBytes(path, bytes) || FindBlock(bytes) == std::string_view::npos) return 0;
  return static_cast<DWORD>(kInfoSize);
}

BOOL GetFileVersionInfoW(const std::wstring& path, DWORD size, std::vector<unsigned char>& data) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return 0;
  const std::size_t at = FindBlock(bytes);
  if (at == std::string_view::npos || size < kInfoSize) return 0;
  data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
              bytes.begin() + static_cast<std::ptrdiff_t>(at + kInfoSize));
  return 1;
}

BOOL VerQueryValueW(const std::vector<unsigned char>& data, const std::wstring& subBlock,
                    VS_FIXEDFILEINFO& info) {
  if (subBlock != L"\\" || data.size() < kInfoSize) return 0;
  std::memcpy(&info, data.data(), kInfoSize);
  return info.dwSignature == 0xFEEF04BDu ? 1 : 0;
}

}  // namespace win32
