#pragma once
// The one client of the browser process's browsers: places each new browser
// window (main tab, new tab, pop-up window) by the mode the page set, admits
// or redirects popups, relays the pages' calls to the main window, keeps the
// list of live browsers and closes them with the main window. A load that
// fails, or a server whose certificate fails the checks, is replaced by the
// client's error page (browser/error_page_html.h) in the frame that failed;
// titles go to the browser's tab. Requests for the front end go through its
// resource manager, which serves the offline package
// (browser/package_provider.h).
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "browser/browser_modes.h"
#include "browser/main_window.h"
#include "browser/page_call_relay.h"
#include "browser/page_origin_gate.h"
#include "browser/page_printing.h"
#include "browser/resource_filter.h"
#include "browser/web_process_recovery.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/browser/cef_client.h"
#include "cef/request/cef_resource_manager.h"
#include "security/sync_calls.h"

class CCefBrowserEventHandler : public CefClient,
                                public CefLifeSpanHandler,
                                public CefLoadHandler,
                                public CefDisplayHandler,
                                public CefRequestHandler,
                                public CefDownloadHandler,
                                public CefContextMenuHandler,
                                public CefKeyboardHandler,
                                private CPagePrinting::Delivery {
 public:
  // `securityCalls` runs the pages' synchronous signing and enrollment
  // calls; without it they answer "E:1000".
  explicit CCefBrowserEventHandler(IMainWindow* mainWindow,
                                   std::shared_ptr<CSyncSecurityCalls> securityCalls = nullptr);
  ~CCefBrowserEventHandler() override;

  // CefClient:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;
  // A page's synchronous call is taken only from a document the origin gate
  // admits. The page channel's serving thread.
  bool OnSyncProcessMessageArrived(CefRefPtr<CefBrowser> browser, const CefCallingDocument& document,
                                   CefRefPtr<CefProcessMessage> message) override;
  // A page's signing call without a callback, its enrollment call or its
  // ClearPINCodeCache, which OnSyncProcessMessageArrived took: run on the
  // security calls' owner on this, the page channel's serving thread. No
  // answer once the main window went.
  CefRefPtr<CefProcessMessage> OnSyncProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                            CefRefPtr<CefProcessMessage> message) override;

  // CefLifeSpanHandler:
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name, cef_window_open_disposition_t target_disposition,
                     bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings, bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefLoadHandler: besides the errors, the print pipeline's hand-overs,
  // each taken from its own browser's main frame only.
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack, bool canGoForward) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;

  // CefDisplayHandler:
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;

  // CefRequestHandler: a certificate that fails the checks is refused and
  // its error page shown, unless the page's "Continue" accepted it for that
  // browser and server; the error pages' host is answered here
  // (browser/error_page_host.h), the front end by the resource manager.
  bool OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t cert_error, const CefString& request_url,
                          CefRefPtr<CefSSLInfo> ssl_info, CefRefPtr<CefRequestCallback> callback) override;
  ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback) override;
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override;
  // A page whose web process ended is loaded again, or gets its error page
  // when that would loop or could not help (browser/web_process_recovery.h);
  // every browser alike: tabs, pop-up windows, the print browsers.
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) override;

  // CefDownloadHandler (browser/download_handler.cpp): a download goes to
  // Documents through the save dialog and is announced to the main window
  // when complete; while the page previews files, one download goes into
  // the data folder under a name of its own, read-only, recorded for
  // deletion at exit, and is opened when its type is one that opens.
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                        const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                         CefRefPtr<CefDownloadItemCallback> callback) override;

  // CefContextMenuHandler (browser/context_menu.cpp): the page's menu is
  // empty unless the shipped settings switch the developer tools on; then
  // it offers a reload and the tools.
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;
  bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefContextMenuParams> params, int command_id,
                            cef_event_flags_t event_flags) override;
  // The developer tools of `browser`, in the main window's tools window
  // when it has one. TID_UI.
  void ShowDevTools(CefRefPtr<CefBrowser> browser, const CefPoint& inspectAt);
  void CloseDevTools(CefRefPtr<CefBrowser> browser);

  // CefKeyboardHandler (browser/context_menu.cpp): Backspace outside a text
  // field never reaches the page, so it cannot go back a page; in a field
  // it deletes.
  bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event,
                     bool* is_keyboard_shortcut) override;

  // The listed browser whose window is `browserWnd`, or null. Any thread.
  CefRefPtr<CefBrowser> GetBrowser(win32::HWND browserWnd);
  // Any live browser of this client by identifier, pop-up windows' too, or
  // null once it closed. Any thread.
  CefRefPtr<CefBrowser> GetBrowserById(int id);
  // Every live browser of this client, in identifier order. Any thread.
  std::vector<CefRefPtr<CefBrowser>> GetBrowsers();
  // Closes every browser of this client at once, without asking the pages.
  void CloseAllBrowsers();
  // A new window or tab whose browser could not be made: the next browser
  // must not be placed there. TID_UI.
  void CancelPendingWindow();

  // The print pipeline names its browsers as it places them; the main
  // window names the preview's browser again before each new PDF it loads
  // there. TID_UI.
  using PrintRole = ::PrintRole;
  void AdmitPrintBrowser(PrintRole role, int browserId);
  // A new PDF with `settings` from the print popup that already loaded,
  // shown in `viewer` when `showInViewer` (else the main window is told).
  // Any thread: it moves itself to TID_UI.
  void StartPrintToPDF(CefRefPtr<CefBrowser> viewer, const CefPdfPrintSettings& settings, bool showInViewer);
  // Where every PDF of the pages' printing lands ("output.pdf").
  const std::wstring& PdfPath() const { return m_printing->PdfPath(); }
  // The pages' printing itself (benchmarks). TID_UI.
  CPagePrinting& Printing() { return *m_printing; }

  BrowserModes& Modes() { return m_modes; }
  // The main window is going: nothing reaches it any more; returns once
  // the synchronous calls admitted while it was there have ended. The main
  // window's thread.
  void DetachMainWindow();

 private:
  // Where the window of a browser just created goes.
  void PlaceNewBrowser(CefRefPtr<CefBrowser> browser, win32::HWND browserWnd);
  // The print browsers' places; false when the browser is none of them.
  bool PlacePrintBrowser(CefRefPtr<CefBrowser> browser, win32::HWND browserWnd);

  // CPagePrinting::Delivery:
  void OnPdfWritten(CefRefPtr<CefBrowser> viewer, bool showInViewer, const std::wstring& path) override;
  void OnPdfFailed() override;

  // Runs `work` on this (the call's) thread, counted as a running call,
  // unless the main window went; false then.
  bool RunWhileAttached(const std::function<void()>& work);

  IMainWindow* m_pMainWindow;
  const std::shared_ptr<CSyncSecurityCalls> m_securityCalls;
  // Synchronous calls running on the channels' threads, and whether the
  // main window went (DetachMainWindow waits for the running ones).
  std::mutex m_syncLock;
  std::condition_variable m_syncEnded;
  int m_syncCalls = 0;
  bool m_syncDetached = false;
  BrowserModes m_modes;
  CefRefPtr<CPagePrinting> m_printing;
  CPageOriginGate m_originGate;
  CPageCallRelay m_relay;
  const CefRefPtr<CefResourceManager> m_resourceManager{new CefResourceManager()};
  // Requests that skip the resource manager; set once, read on TID_IO.
  const CResourceLoadFilter m_resourceFilter;
  // Preview downloads under way, by download: the name they land under.
  // TID_UI.
  std::map<uint32_t, std::wstring> m_previewDownloads;
  // The recent ends of each browser's web process. TID_UI.
  CWebProcessRecovery m_processEnds;

  // Job threads look browsers up while TID_UI changes the lists.
  std::mutex m_lock;
  std::vector<CefRefPtr<CefBrowser>> m_browserList;     // main and tab browsers, in creation order
  std::map<int, CefRefPtr<CefBrowser>> m_liveBrowsers;  // every browser of this client

  IMPLEMENT_REFCOUNTING(CCefBrowserEventHandler);
};
