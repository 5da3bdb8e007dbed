#pragma once
// Shared pieces of the browser-layer gui tests: the layer started once per
// test process, a parent window of the window layer to hold browsers, a client that
// records every event, and waits that run the GTK loop until a condition
// holds or a deadline passes.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cef/cef_app.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/browser/cef_client.h"
#include "cef/browser/cef_frame.h"
#include "support/temp_dir.h"
#include "win32/window_handles.h"

namespace cef_test {

// Runs the default main context until `done` is true; false on time-out.
// The limit only ends a wait that failed: generous, for a busy machine and a
// sanitizer build, where a page load can take many seconds.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000);

// Calls `act` with every shown top-level window of this process, from the
// loop, until it returns true once; for the modal dialogs of the layer.
void WhenWindowShown(std::function<bool(GtkWindow*)> act);

// GTK events delivered to the browser's view as if they came from the X
// server: a press of mouse `button` at (x, y) of the view, a key press and
// its release.
void SendButtonPress(CefRefPtr<CefBrowser> browser, int x, int y, guint button);
void SendKey(CefRefPtr<CefBrowser> browser, guint keyval);

// Evaluates `script` in the browser's page and returns the result as text.
std::string Evaluate(CefRefPtr<CefBrowser> browser, const std::string& script);

struct LoadError {
  int code = 0;
  std::string url;
  bool mainFrame = true;
};

struct Navigation {
  std::string url;
  bool redirect = false;
};

struct Popup {
  std::string url;
  cef_window_open_disposition_t disposition = WOD_UNKNOWN;
};

class RecordingClient : public CefClient,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefDisplayHandler,
                        public CefRequestHandler,
                        public CefDownloadHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }

  // CefLifeSpanHandler:
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name, cef_window_open_disposition_t target_disposition,
                     bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings, bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefLoadHandler:
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack, bool canGoForward) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;

  // CefDisplayHandler:
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;

  // CefRequestHandler:
  bool OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t cert_error, const CefString& request_url,
                          CefRefPtr<CefSSLInfo> ssl_info, CefRefPtr<CefRequestCallback> callback) override;
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      bool is_redirect) override;

  // CefClient:
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;
  // Counts the message, records its document and takes it unless
  // syncArrival refuses it.
  bool OnSyncProcessMessageArrived(CefRefPtr<CefBrowser> browser, const CefCallingDocument& document,
                                   CefRefPtr<CefProcessMessage> message) override;
  // Records the message (under syncLock) and answers what syncAnswer makes
  // of it, or nothing.
  CefRefPtr<CefProcessMessage> OnSyncProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                            CefRefPtr<CefProcessMessage> message) override;

  // CefDownloadHandler:
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                        const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                         CefRefPtr<CefDownloadItemCallback> callback) override;

  // What the tests script.
  bool admitPopups = false;
  bool continueCertificate = false;
  std::string downloadPath;
  bool downloadAsks = false;       // Continue with show_dialog
  std::string refuseNavigationTo;  // OnBeforeBrowse cancels URLs holding it

  // Called as each main-frame document commits (OnLoadStart), on TID_UI.
  std::function<void(CefRefPtr<CefBrowser>)> onCommit;

  // What happened.
  std::vector<CefRefPtr<CefBrowser>> created;
  int closed = 0;
  int loadEnds = 0;
  int lastStatus = 0;
  int loadingStops = 0;
  std::vector<LoadError> loadErrors;
  std::vector<std::string> titles;
  std::vector<int> certificateErrors;
  std::vector<Popup> popups;
  std::vector<Navigation> navigations;
  std::string suggestedName;
  std::vector<int64_t> downloadProgress;
  bool downloadComplete = false;
  bool downloadCanceled = false;
  std::string downloadedTo;
  std::vector<CefRefPtr<CefProcessMessage>> messages;  // from the pages, in arrival order
  std::vector<int> messageBrowsers;                    // the browser each of them came from
  // Called with each message from a page after it was recorded (a client of
  // the system's own under test).
  std::function<void(CefRefPtr<CefBrowser>, CefRefPtr<CefProcessMessage>)> onMessage;
  int messagesFromOtherProcesses = 0;  // must stay 0
  int messagesOffUiThread = 0;         // must stay 0
  // Synchronous messages as they arrive (on the pages' channel threads), and
  // whether to take each.
  std::atomic<int> syncArrivals{0};
  std::atomic<int> syncArrivalsOnUiThread{0};  // must stay 0
  std::function<bool(CefRefPtr<CefBrowser>, const CefCallingDocument&, CefRefPtr<CefProcessMessage>)> syncArrival;
  // Synchronous messages, from the pages' channel threads: read under syncLock.
  std::mutex syncLock;
  std::vector<CefCallingDocument> syncDocuments;  // each arrival's
  std::vector<CefRefPtr<CefProcessMessage>> syncMessages;
  int syncMessagesOnUiThread = 0;  // must stay 0
  std::function<CefRefPtr<CefProcessMessage>(CefRefPtr<CefBrowser>, CefRefPtr<CefProcessMessage>)> syncAnswer;

  IMPLEMENT_REFCOUNTING(RecordingClient);
};

class BrowserTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates a browser in the test window at (10, 10), 640 x 480, loading `url`.
  CefRefPtr<CefBrowser> Create(const std::string& url);
  // Loads `url` and waits for the end of the load (or its error).
  bool WaitForLoadEnd(int count = 1) {
    return WaitUntil([&] { return client_->loadEnds >= count; });
  }

  win32::HWND window_ = nullptr;  // the parent window of the test's browsers
  CefRefPtr<RecordingClient> client_{new RecordingClient()};
  testing_support::TempDir dir_;
};

}  // namespace cef_test
