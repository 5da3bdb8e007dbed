#include "update/download_leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "core/download.h"
#include "core/logger.h"
#include "core/paths.h"
#include "update/package_update.h"
#include "update/update_records.h"
#include "win32/code_page.h"

namespace {

constexpr wchar_t kTag[] = L"DeleteUnfinishedDownloads";

// Deletes the plain files of `folder` whose names `isLeftover` picks; links
// and folders stay, whatever their names. Answers how many went.
int DeleteFilesOf(const std::wstring& folder, const std::function<bool(const std::wstring&)>& isLeftover) {
  const int dirFd = open(win32::NativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return 0;
  }
  int deleted = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::wstring name = win32::Utf8ToWideLossy(entry->d_name);
    if (!isLeftover(name)) continue;
    struct stat info {};
    if (fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (unlinkat(dirFd, entry->d_name, 0) == 0) {
      WriteLog(kTag, folder + name);
      ++deleted;
    }
  }
  closedir(dir);
  return deleted;
}

bool EndsWith(const std::wstring& name, const std::wstring& end) {
  return name.size() > end.size() && name.ends_with(end);
}

}  // namespace

bool IsUnfinishedUpdateDownload(const std::wstring& name) {
  // Only what an update download writes: a name the service may give an
  // update file, with the download's suffix. The client's own records and
  // their temporary files ("Set.ini.tmp") are not such names.
  if (!EndsWith(name, kDownloadTempSuffix)) return false;
  return IsUpdateFileName(name.substr(0, name.size() - std::wstring(kDownloadTempSuffix).size()));
}

bool IsUnfinishedPackageDownload(const std::wstring& name) {
  const std::wstring download = kH5DownloadSuffix;
  return EndsWith(name, download) || EndsWith(name, download + kDownloadTempSuffix);
}

int DeleteUnfinishedDownloads() {
  const std::wstring dataFolder = GetAppDataPath();
  return DeleteFilesOf(dataFolder, IsUnfinishedUpdateDownload) +
         DeleteFilesOf(dataFolder + L"cache/", IsUnfinishedPackageDownload);
}
