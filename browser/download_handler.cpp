// The downloads of the client's browsers (CCefBrowserEventHandler's
// CefDownloadHandler part).
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>

#include "browser/cef_browser_event_handler.h"
#include "browser/download_target.h"
#include "browser/main_window.h"
#include "cef/cef_task.h"
#include "core/config_info.h"
#include "core/logger.h"
#include "core/paths.h"
#include "protocol/print_result.h"
#include "protocol/js_message_dispatch.h"
#include "win32/child_process.h"
#include "win32/code_page.h"

namespace {

// The file stays readable and can no longer be changed in place: a preview
// is a copy of the bank's document, not the user's working file.
void MakeReadOnly(const std::wstring& path) {
  const std::string native = win32::NativePath(path);
  struct stat st {};
  if (stat(native.c_str(), &st) == 0) chmod(native.c_str(), st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
}

// The file types the shipped settings let a preview open.
std::wstring PreviewOpenTypes() {
  CConfigInfo shipped(GetModuleDirFilePath(L"Set.ini"));
  shipped.Load();
  return shipped.GetText(ConfigKey::PreviewOpenTypes);
}

// What the log says of a preview that failed, by the engine's reason.
struct PreviewFailure {
  cef_download_interrupt_reason_t reason;
  const wchar_t* text;
};
constexpr PreviewFailure kPreviewFailures[] = {
    {CEF_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE, L"no room for the preview "},
    {CEF_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED, L"the preview could not be written "},
};

std::wstring PreviewFailureText(cef_download_interrupt_reason_t reason) {
  for (const PreviewFailure& failure : kPreviewFailures) {
    if (failure.reason == reason) return failure.text;
  }
  return L"the preview did not arrive ";
}

}  // namespace

void CCefBrowserEventHandler::OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                                               const CefString& suggestedName,
                                               CefRefPtr<CefBeforeDownloadCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  if (!item || !callback) return;
  const std::wstring name = suggestedName.ToWString();
  if (m_modes.previewFile) {
    // Silently into the data folder, under a name that replaces none of the
    // client's files and no file the user or an earlier preview left there.
    const std::wstring folder = GetAppDataPath();
    const std::wstring target = FreePreviewName(folder, name);
    m_previewDownloads[item->GetId()] = target;
    // Recorded for deletion before the first byte lands, not when the file
    // is whole: the engine makes the file empty under its name at once and
    // writes beside it, and a process ended on the way leaves both, which
    // the next clean-up then finds by this record.
    RecordPreviewFile(folder + L"Set.ini", target);
    callback->Continue(win32::WideToUtf8(folder + target), false);
    return;
  }
  // Documents, confirmed by the user in the save dialog; without a home the
  // dialog starts where it would by itself.
  const std::wstring documents = GetDocumentsFolder();
  std::wstring target;
  if (!documents.empty()) target = documents + (IsPlainFileName(name) ? name : L"download");
  callback->Continue(win32::WideToUtf8(target), true);
}

void CCefBrowserEventHandler::OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                                                CefRefPtr<CefDownloadItemCallback>) {
  CEF_REQUIRE_UI_THREAD();
  if (!item) return;
  const auto preview = m_previewDownloads.find(item->GetId());
  if (item->IsCanceled()) {
    if (preview == m_previewDownloads.end()) return;
    const std::wstring name = preview->second;
    m_previewDownloads.erase(preview);
    const cef_download_interrupt_reason_t reason = item->GetInterruptReason();
    if (reason == CEF_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED) return;
    // The page asked for the file and waits for it to open: a preview that
    // fails (no room left in the data folder, mostly) is told, with the box
    // of a print whose file did not come.
    WriteLog(L"CCefBrowserEventHandler::OnDownloadUpdated", PreviewFailureText(reason) + name);
    if (m_pMainWindow) {
      PostJsMessage(m_pMainWindow->GetMainWindowHandle(), WM_JS_PRINTRESULT, PRINT_RESULT_DOWNFILE_FAIL);
    }
    return;
  }
  // Progress is no news to anyone: only the finished file is.
  if (!item->IsComplete()) return;
  const std::wstring path = item->GetFullPath().ToWString();
  if (preview == m_previewDownloads.end()) {
    if (m_pMainWindow)
      PostJsMessage(m_pMainWindow->GetMainWindowHandle(), WM_JS_DOWNLOADCOMPLETE,
                    std::make_unique<std::string>(win32::WideToUtf8(path)));
    return;
  }
  // The name it really landed under; the layer may have been told another.
  const std::size_t slash = path.find_last_of(L"/\\");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  m_previewDownloads.erase(preview);
  // Already recorded under the name it was given; this is the one it got.
  RecordPreviewFile(GetAppDataPath() + L"Set.ini", name);
  MakeReadOnly(path);
  if (PreviewOpensType(name, PreviewOpenTypes())) {
    // The desktop's program for the type, as one argument; the UI thread
    // does not wait to see it run.
    if (!win32::ShellExecuteExW(nullptr, path, {}, std::chrono::milliseconds(0))) {
      WriteLog(L"CCefBrowserEventHandler::OnDownloadUpdated", L"no program opened " + name);
    }
  } else {
    WriteLog(L"CCefBrowserEventHandler::OnDownloadUpdated", L"saved, not opened (type not listed): " + name);
  }
  // The preview mode serves one download.
  m_modes.previewFile = false;
}
