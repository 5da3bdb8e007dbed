#pragma once
// The offline front-end package's update: the same request as the client
// update goes to the update service, and an "ETheme" offer newer than the
// package in use is downloaded beside it in the package cache folder. The
// download replaces the package only after it has passed the offered
// digest (when the offer gives one) and the caller's check (the package
// signature), and only when the version its signed digest list names is
// the offered one and newer than the package in use: the offer's text is
// no proof of what was downloaded, and an older signed package (one with a
// fault since mended) must never come back. A download that fails any of
// these is deleted, and the package in use stays. Runs on the caller's
// thread and blocks it (the POST's time-outs, then up to 60 s of silence in
// the download).
#include <functional>
#include <string>

#include "update/update_item.h"

// The package's file name, in the package cache folder.
inline constexpr wchar_t kH5PackageName[] = L"pelwaRidor_app_view-rire.7z";
// A downloaded package's own name ("<package><this>") until it has passed
// every check.
inline constexpr wchar_t kH5DownloadSuffix[] = L".download";

// <per-user data folder>cache/, created when missing; ends in "/".
std::wstring GetH5CacheDir();
// GetH5CacheDir() + kH5PackageName.
std::wstring GetH5PackagePath();

// Decides whether a downloaded file may become the package: true when it
// opens and its signature verifies, with `version` set to the version its
// signed digest list names.
using PackageCheck = std::function<bool(const std::wstring& downloadedPath, std::wstring& version)>;

// 1 when the service offered a newer package and it now replaces the one at
// `packagePath`; -1 when the service gave no answer; 0 otherwise (no update
// service configured, nothing newer, or the download failed its checks).
// `currentVersion` is the version of the package in use, "0.0.0" for none.
int Updata_H5_7Z(const std::wstring& currentVersion, const std::wstring& packagePath, const PackageCheck& check);

// 1 when an "ETheme" offer of the answer is newer than `currentVersion` (four
// parts compared); `item` then holds the last "ETheme" offer. Else 0.
int ParseH5UpdateResponse(const std::wstring& response, const std::wstring& currentVersion, UpdateItem& item);

// Downloads `item` and puts it in place of `packagePath` as above: 1 when
// it replaced the package, 0 or -1 (as DownloadFile) when not. An item not
// newer than `currentVersion` is not downloaded.
int DownloadH5Package(const UpdateItem& item, const std::wstring& currentVersion, const std::wstring& packagePath,
                      const PackageCheck& check);
