#pragma once
// A snapshot of a download, taken for one handler call.
#include <cstdint>

#include "cef/cef_ref_ptr.h"
#include "cef/cef_string.h"

// Why a download ended without its file (CEF's values, those the engine can
// tell apart).
enum cef_download_interrupt_reason_t {
  CEF_DOWNLOAD_INTERRUPT_REASON_NONE = 0,
  CEF_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED = 1,
  CEF_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE = 3,
  CEF_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED = 20,
  CEF_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED = 40,
};

struct CefDownloadState {
  uint32_t id = 0;
  bool inProgress = false;
  bool complete = false;
  bool canceled = false;
  cef_download_interrupt_reason_t interruptReason = CEF_DOWNLOAD_INTERRUPT_REASON_NONE;  // when canceled
  int64_t receivedBytes = 0;
  int64_t totalBytes = -1;  // -1: the server did not say
  CefString url;
  CefString fullPath;
  CefString suggestedName;
  CefString mimeType;
};

class CefDownloadItem : public CefBaseRefCounted {
 public:
  explicit CefDownloadItem(CefDownloadState state) : state_(std::move(state)) {}

  bool IsValid() const { return true; }
  bool IsComplete() const { return state_.complete; }
  bool IsCanceled() const { return state_.canceled; }
  cef_download_interrupt_reason_t GetInterruptReason() const { return state_.interruptReason; }
  int64_t GetReceivedBytes() const { return state_.receivedBytes; }
  uint32_t GetId() const { return state_.id; }
  CefString GetURL() const { return state_.url; }
  CefString GetFullPath() const { return state_.fullPath; }
  CefString GetMimeType() const { return state_.mimeType; }

 private:
  CefDownloadState state_;
  IMPLEMENT_REFCOUNTING(CefDownloadItem);
};
