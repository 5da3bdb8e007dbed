#pragma once
// Downloads of a browser. Called on TID_UI.
#include <functional>

#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_download_item.h"

// Chooses where a download goes. Until it is called the download waits;
// a callback released without a call cancels the download.
class CefBeforeDownloadCallback : public CefBaseRefCounted {
 public:
  using Answer = std::function<void(bool chosen, const CefString& path, bool showDialog)>;
  explicit CefBeforeDownloadCallback(Answer answer) : answer_(std::move(answer)) {}
  ~CefBeforeDownloadCallback() override;
  // `download_path`: the full target path (empty: the suggested name in the
  // user's download folder); `show_dialog`: let the user confirm or change it.
  void Continue(const CefString& download_path, bool show_dialog);

 private:
  Answer answer_;
  IMPLEMENT_REFCOUNTING(CefBeforeDownloadCallback);
};

class CefDownloadItemCallback : public CefBaseRefCounted {
 public:
  explicit CefDownloadItemCallback(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  void Cancel();

 private:
  std::function<void()> cancel_;
  IMPLEMENT_REFCOUNTING(CefDownloadItemCallback);
};

class CefDownloadHandler : public virtual CefBaseRefCounted {
 public:
  // Without a call to callback->Continue the download is cancelled.
  virtual void OnBeforeDownload(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefDownloadItem> /*download_item*/,
                                const CefString& /*suggested_name*/,
                                CefRefPtr<CefBeforeDownloadCallback> /*callback*/) {}
  // Progress, completion, cancellation or failure.
  virtual void OnDownloadUpdated(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefDownloadItem> /*download_item*/,
                                 CefRefPtr<CefDownloadItemCallback> /*callback*/) {}
};
