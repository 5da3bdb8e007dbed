#pragma once
// One download of a browser, reported to its client's download handler:
// the destination is asked for first, then progress and the end. TID_UI.
#include <webkit2/webkit2.h>

#include <string>

#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_download_item.h"

namespace cef_internal {

class DownloadJob {
 public:
  // Takes charge of a download that WebKit started; lives as long as it.
  static void Start(WebKitDownload* download);

 private:
  DownloadJob(WebKitDownload* download, CefRefPtr<CefBrowser> browser);

  static gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, DownloadJob* self);
  static void OnReceivedData(WebKitDownload* download, guint64 length, DownloadJob* self);
  static void OnFailed(WebKitDownload* download, GError* error, DownloadJob* self);
  static void OnFinished(WebKitDownload* download, DownloadJob* self);

  void Choose(const std::string& path, bool showDialog);
  void AskUser(const std::string& path);
  void Report();
  bool RetryUnderAddedCa();
  CefDownloadState State() const;

  WebKitDownload* download_;  // not referenced: the job dies with it
  CefRefPtr<CefBrowser> browser_;
  uint32_t id_;
  std::string suggested_;
  bool done_ = false;
  bool canceled_ = false;
  cef_download_interrupt_reason_t interruptReason_ = CEF_DOWNLOAD_INTERRUPT_REASON_NONE;
};

}  // namespace cef_internal
