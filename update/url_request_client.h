#pragma once
// A client of a request made through the browser's own network stack: it
// stores the answer's body in a file, with progress reports to a window, or
// collects it as text. The main window and every update check hold one; the
// downloads of this system go through core/ instead, so nothing gives it a
// request yet.
#include <cstdint>
#include <mutex>
#include <string>

#include "cef/cef_ref_ptr.h"
#include "cef/request/cef_urlrequest.h"
#include "win32/kernel_object.h"
#include "win32/window_handles.h"

class EBCUrlRequestClient : public CefURLRequestClient {
 public:
  EBCUrlRequestClient();
  ~EBCUrlRequestClient() override;
  EBCUrlRequestClient(const EBCUrlRequestClient&) = delete;
  EBCUrlRequestClient& operator=(const EBCUrlRequestClient&) = delete;

  // File mode, chosen before the request starts: the body goes to `target`
  // (written as target + ".tmp" and renamed at the end), each piece reported
  // to `progressWindow` as WM_JS_DOWNLOADPROGRESS (null: no reports).
  void SetDownloadFile(std::wstring target, win32::HWND progressWindow);

  // True once a request ended successfully: in file mode the file was
  // stored, or dropped because the answer was the server's JSON record.
  bool IsComplete() const;
  // False once the answer turned out to be a JSON null or object: the
  // server's error record rather than the file.
  bool KeepsFile() const;
  // The body collected without file mode.
  std::string Body() const;
  // Waits for the end of the request, however it ended; false on time-out.
  bool WaitForCompletion(win32::DWORD milliseconds) const;

  // CefURLRequestClient:
  void OnRequestComplete(CefRefPtr<CefURLRequest> request) override;
  void OnUploadProgress(CefRefPtr<CefURLRequest> request, int64_t current, int64_t total) override;
  void OnDownloadProgress(CefRefPtr<CefURLRequest> request, int64_t current, int64_t total) override;
  void OnDownloadData(CefRefPtr<CefURLRequest> request, const void* data, std::size_t data_length) override;
  bool GetAuthCredentials(bool isProxy, const CefString& host, int port, const CefString& realm,
                          const CefString& scheme, CefRefPtr<CefAuthCallback> callback) override;

 private:
  // Called with m_lock held.
  void StartFile(CefURLRequest& request, const char* data, std::size_t length);
  void WriteToFile(const char* data, std::size_t length);
  void ReportProgress();
  bool CloseFile();
  void DropTemporaryFile();
  std::wstring TemporaryPath() const { return m_strTargetPath + L".tmp"; }

  // The callbacks come on the request's thread, the readers may be others.
  mutable std::mutex m_lock;
  // Stays empty: the request holds its client, so the client must not hold
  // the request.
  CefRefPtr<CefURLRequest> m_pRequest;
  win32::HANDLE m_hCompleteEvent = nullptr;  // manual reset
  std::string m_strBody;
  bool m_bComplete = false;
  bool m_bFileMode = false;
  bool m_bStarted = false;            // the first piece of the body has come
  bool m_bFailed = false;             // the file could not be made or written
  std::int64_t m_nContentLength = 0;  // 0: not announced
  int m_fd = -1;
  std::uint64_t m_nReceived = 0;
  std::wstring m_strTargetPath;
  win32::HWND m_hProgressWnd = nullptr;
  // Per client rather than per process: two clients' downloads then never
  // decide each other's keeping or progress text.
  bool m_bKeepFile = true;
  std::wstring m_strSizeText;

  IMPLEMENT_REFCOUNTING(EBCUrlRequestClient);
};
