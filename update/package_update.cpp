#include "update/package_update.h"

#include <cstdio>
#include <unistd.h>

#include "core/config_info.h"
#include "core/download.h"
#include "core/file_version.h"
#include "core/front_end_urls.h"
#include "core/logger.h"
#include "core/paths.h"
#include "core/url_for_log.h"
#include "update/update_answer.h"
#include "update/update_post.h"
#include "update/update_records.h"
#include "update/update_request.h"
#include "win32/code_page.h"
#include "win32/profile.h"

namespace {

constexpr int kDownloadTimeoutMs = 60000;

void RemoveFile(const std::wstring& path) { unlink(win32::NativePath(path).c_str()); }

// Whether `candidate` is newer than `current`, four parts compared as the
// offers are.
bool IsNewer(const std::wstring& current, const std::wstring& candidate) {
  return CompareVersion(current, candidate, 4) == 2;
}

std::wstring FileNameOfPath(const std::wstring& path) {
  const std::size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::wstring GetH5CacheDir() {
  std::wstring folder = GetAppDataPath();
  CreateDirectories(L"cache/", folder);
  return folder;
}

std::wstring GetH5PackagePath() { return GetH5CacheDir() + kH5PackageName; }

int ParseH5UpdateResponse(const std::wstring& response, const std::wstring& currentVersion, UpdateItem& item) {
  const UpdateAnswer answer = ParseUpdateAnswer(response);
  if (answer.kind != UpdateAnswer::Kind::Accepted || answer.list.empty()) return 0;
  int result = 0;
  for (const UpdateOffer& offer : answer.list) {
    if (offer.vType != L"ETheme") continue;
    item = UpdateItem{.url = offer.url,
                      .version = offer.version,
                      .kind = UpdateKind::Package,
                      .sha1digest = offer.sha1digest,
                      .fileName = FileNameOfUrl(offer.url)};
    if (CompareVersion(currentVersion, offer.version, 4) == 2) result = 1;
  }
  return result;
}

int DownloadH5Package(const UpdateItem& item, const std::wstring& currentVersion, const std::wstring& packagePath,
                      const PackageCheck& check) {
  if (item.url.empty()) return 0;
  // The last offer of the answer is the one kept; an older one after a
  // newer one is not fetched.
  if (!IsNewer(currentVersion, item.version)) {
    WriteLog(L"DownloadH5Package", L"the offer " + item.version + L" is not newer than " + currentVersion);
    return 0;
  }
  // The address's last part names the file: only the package's own name,
  // and never a path, is taken.
  const std::wstring name = FileNameOfUrl(item.url);
  if (!IsUpdateFileName(name) || name != FileNameOfPath(packagePath)) {
    WriteLog(L"DownloadH5Package", L"the offer does not name the package: " + UrlForLog(item.url));
    return 0;
  }
  const std::wstring download = packagePath + kH5DownloadSuffix;
  RemoveFile(download);
  WriteLog(L"DownloadH5Package", UrlForLog(item.url));
  const int downloaded = DownloadFile(item.url, download, nullptr, L"", kDownloadTimeoutMs);
  if (downloaded != 1) {
    RemoveFile(download);
    WriteLog(L"DownloadH5Package", L"the download failed: " + std::to_wstring(downloaded));
    return downloaded;
  }
  if (!item.sha1digest.empty() && !VerifyUpdateFile(download, item.sha1digest)) {
    RemoveFile(download);
    WriteLog(L"DownloadH5Package", L"the download does not match the offered digest: deleted");
    return 0;
  }
  std::wstring version;
  if (!check || !check(download, version)) {
    RemoveFile(download);
    WriteLog(L"DownloadH5Package", L"the download is no verified package: deleted");
    return 0;
  }
  // Its own signed version decides, not the offer's text: the offered one
  // (neither newer than the other) and newer than the package in use.
  if (IsNewer(version, item.version) || IsNewer(item.version, version) || !IsNewer(currentVersion, version)) {
    RemoveFile(download);
    WriteLog(L"DownloadH5Package", L"the download is version " + version + L", not the offered " + item.version +
                                       L" newer than " + currentVersion + L": deleted");
    return 0;
  }
  if (std::rename(win32::NativePath(download).c_str(), win32::NativePath(packagePath).c_str()) != 0) {
    RemoveFile(download);
    WriteLog(L"DownloadH5Package", L"the package could not be replaced");
    return 0;
  }
  // The front end the patches were recorded for is gone with the old package.
  win32::WritePrivateProfileStringW(L"NewPatch", nullptr, nullptr, GetAppDataPath() + L"Set.ini");
  return 1;
}

int Updata_H5_7Z(const std::wstring& currentVersion, const std::wstring& packagePath, const PackageCheck& check) {
  g_programConfig->Load();
  const FrontEndUrl site = EffectiveUpdateSiteUrl(*g_programConfig);
  // Without an update service of its own the client asks none.
  if (!site.fromSettings) return 0;
  const std::wstring request = MakeRequestJsonFor(site.url);
  WriteLog(L"Updata_H5_7Z::UpdateURL", UrlForLog(site.url));
  WriteLog(L"Updata_H5_7Z::MakeRequestJson", request);
  const std::wstring response = HttpPost::HttpPostJson(site.url, request);
  WriteLog(L"Updata_H5_7Z::strResponse", response);
  if (response.empty()) return -1;
  UpdateItem item;
  if (ParseH5UpdateResponse(response, currentVersion, item) != 1) return 0;
  return DownloadH5Package(item, currentVersion, packagePath, check);
}
