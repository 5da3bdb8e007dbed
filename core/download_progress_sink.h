#pragma once
// The receiver of a download's progress: the window that the download helpers
// report to. A helper calls it synchronously on the downloading thread, once
// for each new whole percent, and hands over the size text, which from then on
// belongs to the receiver (null when it could not be allocated). The main
// window's WM_JS_DOWNLOADPROGRESS message carries the same pair: wParam the
// percent, lParam the text that the receiving window frees.
#include <memory>
#include <string>

class IDownloadProgressSink {
 public:
  virtual ~IDownloadProgressSink() = default;
  virtual void OnDownloadProgress(int percent, std::unique_ptr<std::wstring> sizeText) = 0;
  // True once the receiver wants no more of the download (the client ends):
  // the helper then stops between two blocks and fails. Any thread.
  virtual bool StopRequested() const { return false; }
};
