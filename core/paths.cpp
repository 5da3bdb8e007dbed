#include "core/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cwctype>
#include <mutex>

#include "core/config_info.h"
#include "win32/code_page.h"
#include "win32/module.h"
#include "win32/profile.h"

namespace {

constexpr wchar_t kBrandFolder[] = L"Varnel";
constexpr wchar_t kInstanceFolder[] = L"RIdorClientTORV";

std::mutex g_cachePathMutex;

// Deletes the entries of the open folder `dirFd` (closed here) recursively.
void EmptyDirectoryFd(int dirFd) {
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    close(dirFd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.') continue;  // ".", ".." and every dotted name stay
    struct stat st {};
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // A folder we cannot write to is the read-only case: make it writable
      // so that its entries can go.
      if ((st.st_mode & S_IWUSR) == 0) fchmodat(dirFd, name, st.st_mode | S_IWUSR | S_IXUSR, 0);
      const int child = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) EmptyDirectoryFd(child);
      unlinkat(dirFd, name, AT_REMOVEDIR);
    } else {
      unlinkat(dirFd, name, 0);
    }
  }
  closedir(dir);
}

// The data folder holds the per-user settings and the log. One made by hand
// or by an older version may be open to other accounts: ours is closed to
// them whatever it was. Someone else's folder is not ours to change.
void KeepPrivateIfOurs(const std::wstring& folder) {
  const int fd = open(win32::NativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) != 0700) fchmod(fd, 0700);
  close(fd);
}

}  // namespace

std::wstring g_strCefCachePath;

bool IsPlainFileName(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\") == std::wstring::npos &&
         name.find(L'\0') == std::wstring::npos;
}

bool IsClientDataFileName(const std::wstring& name) {
  std::wstring lower(name);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  for (const wchar_t* kept : {L"set.ini", L"output.pdf", L"cache", L"printertemp"}) {
    if (lower == kept) return true;
  }
  for (const wchar_t* start : {L"set.ini.", L"temp-"}) {
    if (lower.starts_with(start)) return true;
  }
  for (const wchar_t* end : {L".log", L".lock", L".dmp", L".dat", L".download", L".wkdownload", L".tmp"}) {
    if (lower.ends_with(end)) return true;
  }
  return false;
}

std::wstring GetModuleDir() {
  const std::wstring path = win32::GetModuleFileNameW();
  const auto slash = path.rfind(L'/');
  if (slash == std::wstring::npos) return L"";
  return path.substr(0, slash + 1);
}

std::wstring GetModuleDirFilePath(const std::wstring& name) {
  std::wstring dir = GetModuleDir();
  if (!dir.empty()) dir.pop_back();
  return dir + L"/" + name;
}

std::wstring GetAppDataRoot() { return win32::GetRoamingAppDataFolder(); }

int CreateDirectories(const std::wstring& relPath, std::wstring& base) {
  if (base.empty() || relPath.empty()) return 0;
  if (base.back() != L'/') base.push_back(L'/');
  std::size_t start = 0;
  while (start < relPath.size()) {
    auto end = relPath.find(L'/', start);
    if (end == std::wstring::npos) end = relPath.size();
    const std::wstring name = relPath.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    base += name;
    mkdir(win32::NativePath(base).c_str(), 0700);  // an existing folder is fine
    base.push_back(L'/');
  }
  return 1;
}

std::wstring GetAppDataPath() {
  std::wstring base = GetAppDataRoot();
  CreateDirectories(std::wstring(kBrandFolder) + L"/" + kInstanceFolder + L"/", base);
  KeepPrivateIfOurs(base);
  return base;
}

std::wstring GetPrinterTempPath() {
  std::wstring base = GetAppDataPath();
  CreateDirectories(L"PrinterTemp/", base);
  return base;
}

std::wstring GetAppDataDatPath(const std::wstring& name) { return GetAppDataPath() + name + L".dat"; }

const std::wstring& GetCefCachePath() {
  std::lock_guard lock(g_cachePathMutex);
  if (g_strCefCachePath.empty()) {
    g_strCefCachePath = win32::GetUserCacheFolder() + kInstanceFolder + L"/cache";
  }
  return g_strCefCachePath;
}

int EmptyDirectory(const std::wstring& dir) {
  const int fd = open(win32::NativePath(dir).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  EmptyDirectoryFd(fd);
  return 1;
}

void DeletePreviewFiles() {
  const std::wstring folder = GetAppDataPath();
  const std::wstring iniPath = folder + L"Set.ini";
  // A copy of the per-user settings of its own: the process-wide one keeps
  // the snapshot its users loaded.
  CConfigInfo userSettings(iniPath);
  userSettings.Load();
  std::wstring list = userSettings.GetText(ConfigKey::PreViewFileNames);
  if (list.empty()) return;
  // A value longer than its width: the cut-off last name is not a name that
  // was recorded, so it is left alone.
  bool lastIsCut = userSettings.WasCut(ConfigKey::PreViewFileNames);
  while (!list.empty()) {
    const auto bar = list.rfind(L'|');
    const std::wstring name = bar == std::wstring::npos ? list : list.substr(bar + 1);
    if (!lastIsCut && IsPlainFileName(name)) {
      // With the file goes the partial one a download cut short left.
      for (const std::wstring& file : {name, name + kPartialDownloadSuffix}) {
        const std::string path = win32::NativePath(folder + file);
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
          if (S_ISREG(st.st_mode)) chmod(path.c_str(), st.st_mode | S_IWUSR);
          unlink(path.c_str());
        }
      }
    }
    lastIsCut = false;
    list.resize(bar == std::wstring::npos ? 0 : bar);
  }
  win32::WritePrivateProfileStringW(L"PreViewFile", nullptr, nullptr, iniPath);
}
