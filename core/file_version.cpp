#include "core/file_version.h"

#include <cwchar>
#include <mutex>
#include <vector>

#include "win32/file_version.h"
#include "win32/format.h"
#include "win32/module.h"

namespace {

// The leading decimal number of the text, as _wtoi reads it.
long LeadingNumber(const std::wstring& text) { return std::wcstol(text.c_str(), nullptr, 10); }

}  // namespace

win32::BOOL GetFileVersionString(const std::wstring& path, std::wstring& out, win32::DWORD infoSize) {
  std::vector<unsigned char> data;
  win32::VS_FIXEDFILEINFO info;
  if (!win32::GetFileVersionInfoW(path, infoSize, data) || !win32::VerQueryValueW(data, L"\\", info)) {
    return 0;
  }
  out = win32::FormatW(L"%d.%d.%d.%d", info.dwFileVersionMS >> 16, info.dwFileVersionMS & 0xFFFF,
                       info.dwFileVersionLS >> 16, info.dwFileVersionLS & 0xFFFF);
  return 1;
}

void GetExeVersion(std::wstring& out) {
  // The executable's version cannot change while it runs: its file is read
  // once, at the first call (again only when the executable's path is
  // another, as tests make it).
  static std::mutex mutex;
  static std::wstring readPath;
  static std::wstring version;
  const std::wstring path = win32::GetModuleFileNameW();
  std::lock_guard lock(mutex);
  if (path != readPath) {
    readPath = path;
    version.clear();
    const win32::DWORD size = win32::GetFileVersionInfoSizeW(path);
    if (size > 0) GetFileVersionString(path, version, size);
  }
  if (!version.empty()) out = version;
}

int CompareVersion(const std::wstring& current, const std::wstring& candidate, int parts) {
  if (parts <= 0) return 1;
  std::wstring mine = current;
  std::wstring theirs = candidate;
  for (int i = 0; i < parts; ++i) {
    const std::size_t myDot = mine.find(L'.');
    const std::size_t theirDot = theirs.find(L'.');
    if (myDot == std::wstring::npos || theirDot == std::wstring::npos) {
      return LeadingNumber(theirs) > LeadingNumber(mine) ? 2 : 0;
    }
    const std::wstring myPart = mine.substr(0, myDot);
    const std::wstring theirPart = theirs.substr(0, theirDot);
    if (myPart != theirPart) return LeadingNumber(theirPart) > LeadingNumber(myPart) ? 2 : 0;
    mine.erase(0, myDot + 1);
    theirs.erase(0, theirDot + 1);
  }
  return 1;
}
