#pragma once
// Version resources of files. The build embeds a VS_FIXEDFILEINFO block in
// the executable (and tools stamp one into the files beside it); a file is
// searched for the block: the UTF-16 key "VS_VERSION_INFO" followed, at the
// next 4-byte boundary, by the fixed information with its signature
// 0xFEEF04BD. In an ELF file the block is looked for in the section named
// kVersionSectionName first, through the section table, without reading the
// rest of the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win32/scalar_types.h"

namespace win32 {

struct VS_FIXEDFILEINFO {
  DWORD dwSignature = 0xFEEF04BDu;
  DWORD dwStrucVersion = 0x00010000u;
  DWORD dwFileVersionMS = 0;
  DWORD dwFileVersionLS = 0;
  DWORD dwProductVersionMS = 0;
  DWORD dwProductVersionLS = 0;
  DWORD dwFileFlagsMask = 0x3F;
  DWORD dwFileFlags = 0;
  DWORD dwFileOS = 0x00040004u;  // VOS_NT_WINDOWS32
  DWORD dwFileType = 1;          // VFT_APP
  DWORD dwFileSubtype = 0;
  DWORD dwFileDateMS = 0;
  DWORD dwFileDateLS = 0;
};

// The ELF section the build puts an executable's version block into.
inline constexpr char kVersionSectionName[] = ".ridor_version";

// The bytes of a version block for a.b.c.d, as the build embeds it.
std::vector<unsigned char> MakeVersionResource(unsigned a, unsigned b, unsigned c, unsigned d);

// Called once by the executable that embeds its version block (code the
// build generates): the running program's own version is then answered from
// memory, without opening its file.
void SetOwnVersionResource(const unsigned char* block, std::size_t size);

// The size of the file's version information; 0 when it has none.
DWORD GetFileVersionInfoSizeW(const std::wstring& path);
// Reads the version information into `data` (at most `size` bytes). FALSE
// when the file has none.
BOOL GetFileVersionInfoW(const std::wstring& path, DWORD size, std::vector<unsigned char>& data);
// VerQueryValueW for "\\": the fixed information. FALSE for other sub-blocks
// or data that is not version information.
BOOL VerQueryValueW(const std::vector<unsigned char>& data, const std::wstring& subBlock, VS_FIXEDFILEINFO& info);

}  // namespace win32
