#include "browser/cef_browser_event_handler.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/script_origin_policy.h"
#include "browser/error_page_host.h"
#include "browser/error_page_html.h"
#include "browser/error_page_store.h"
#include "browser/main_window.h"
#include "browser/package_provider.h"
#include "core/paths.h"
#include "protocol/js_message_dispatch.h"
#include "protocol/page_functions.h"
#include "win32/clock.h"
#include "win32/code_page.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/cef_task.h"
#include "core/logger.h"
#include "core/url_for_log.h"
#include "protocol/js_call_result.h"
#include "protocol/process_messages.h"
#include "win32/message_codes.h"
#include "win32/window.h"

namespace {

// A synchronous call's answer in the reply layout, under the function's name.
CefRefPtr<CefProcessMessage> SyncReply(std::string_view name, std::string_view action, const std::string& function,
                                       const JsCallResult& result) {
  namespace pm = process_messages;
  CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create(std::string(name));
  CefRefPtr<CefListValue> args = reply->GetArgumentList();
  args->SetString(pm::reply::kAction, std::string(action));
  args->SetString(pm::reply::kKey, function);
  args->SetString(pm::reply::kRetval, result.retval);
  args->SetString(pm::reply::kErrorcode, result.errorcode);
  args->SetString(pm::reply::kErrormsg, result.errormsg);
  return reply;
}

// A hidden print popup's window: child, visible, clipping, tab stop; 10 x 10
// at the host's corner.
constexpr unsigned long kPrintPopupStyle = 0x56010000;
constexpr int kPrintPopupSize = 10;

bool OpensElsewhere(cef_window_open_disposition_t disposition) {
  return disposition == WOD_NEW_FOREGROUND_TAB || disposition == WOD_NEW_BACKGROUND_TAB ||
         disposition == WOD_NEW_POPUP || disposition == WOD_NEW_WINDOW;
}

}  // namespace

CCefBrowserEventHandler::CCefBrowserEventHandler(IMainWindow* mainWindow,
                                                 std::shared_ptr<CSyncSecurityCalls> securityCalls)
    : m_pMainWindow(mainWindow),
      m_securityCalls(std::move(securityCalls)),
      m_printing(new CPagePrinting(this, GetAppDataPath() + L"output.pdf")),
      m_relay(m_modes, *m_printing),
      m_resourceFilter(CResourceLoadFilter::FromShippedSettings()) {
  SetupH5ResourceManager(m_resourceManager);
}

// A rendering still in the engine's hands finds no host to deliver to.
CCefBrowserEventHandler::~CCefBrowserEventHandler() { m_printing->Detach(); }

bool CCefBrowserEventHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                                       CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_UI_THREAD();
  // Only a page of one of our browsers calls, and only while the main window
  // is there to act on it.
  if (source_process != PID_RENDERER || !browser || !message || !m_pMainWindow) return false;
  // The render side gives the objects to allowed pages only; a web process
  // that no longer keeps to that is not obeyed either.
  if (!m_originGate.Admits(browser, message)) return false;
  return m_relay.Relay(*m_pMainWindow, browser, message);
}

bool CCefBrowserEventHandler::OnSyncProcessMessageArrived(CefRefPtr<CefBrowser> browser,
                                                          const CefCallingDocument& document,
                                                          CefRefPtr<CefProcessMessage> message) {
  // On the channel's serving thread, as the call is read, by the document
  // the view committed as recorded then: a trip to TID_UI for it would cost
  // every call two wake-ups. A main window that went runs nothing either
  // (RunWhileAttached).
  return browser && message && m_originGate.Admits(document, message);
}

CefRefPtr<CefProcessMessage> CCefBrowserEventHandler::OnSyncProcessMessageReceived(
    CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {
  namespace pm = process_messages;
  // The call holds its thread while the token works and the PIN prompt
  // waits: never the thread that runs every window.
  if (CefCurrentlyOn(TID_UI)) cef_internal::WrongThread("a page channel's serving thread", __func__);
  if (!browser || !message) return nullptr;
  const std::string name = message->GetName().ToString();
  const CefListValue& args = *message->GetArgumentList();
  JsCallResult result;
  if (name == pm::kFromRenderISignSync) {
    const std::optional<SigningCall> call = ReadSigningCall(browser, args);
    if (!call || !RunWhileAttached([&] {
          result = m_securityCalls ? m_securityCalls->Sign(call->operation, call->params)
                                   : JsCallResult::Failure(js_error::kLibraryCallFailed, "no signing here");
        })) {
      return nullptr;
    }
    return SyncReply(pm::kFromBrowserISign, pm::kExecuteISignCallback, args.GetStringUtf8(0), result);
  }
  if (name == pm::kFromRenderCFCASync) {
    const std::optional<EnrollmentCall> call = ReadEnrollmentCall(args);
    if (!call || !RunWhileAttached([&] {
          result = m_securityCalls ? m_securityCalls->Enroll(call->function, call->params)
                                   : JsCallResult::Failure(js_error::kLibraryCallFailed, "no enrollment here");
        })) {
      return nullptr;
    }
    return SyncReply(pm::kFromRenderCFCASync, {}, call->function, result);
  }
  if (name == pm::kFromRenderPinSync) {
    const std::string key = args.GetStringUtf8(0);
    if (!RunWhileAttached([&] {
          result = m_securityCalls ? m_securityCalls->ClearPINCodeCache(key)
                                   : JsCallResult::Failure(js_error::kLibraryCallFailed, "no signing here");
        })) {
      return nullptr;
    }
    return SyncReply(pm::kFromRenderPinSync, {}, "ClearPINCodeCache", result);
  }
  return nullptr;
}

bool CCefBrowserEventHandler::RunWhileAttached(const std::function<void()>& work) {
  {
    std::lock_guard lock(m_syncLock);
    // The main window went after the call arrived.
    if (m_syncDetached) return false;
    ++m_syncCalls;
  }
  work();
  std::lock_guard lock(m_syncLock);
  --m_syncCalls;
  m_syncEnded.notify_all();
  return true;
}

void CCefBrowserEventHandler::DetachMainWindow() {
  // The window's thread, which is TID_UI while the layer runs (the window
  // may also go after the layer shut down).
  m_pMainWindow = nullptr;
  std::unique_lock lock(m_syncLock);
  m_syncDetached = true;
  m_syncEnded.wait(lock, [this] { return m_syncCalls == 0; });
}

bool CCefBrowserEventHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                            const CefString& target_url, const CefString&,
                                            cef_window_open_disposition_t target_disposition, bool,
                                            const CefPopupFeatures&, CefWindowInfo& windowInfo, CefRefPtr<CefClient>&,
                                            CefBrowserSettings&, bool*) {
  CEF_REQUIRE_UI_THREAD();
  // A print popup is made, hidden, in its print host; with no host it is
  // not made at all.
  if (m_modes.preOpenWindow || m_modes.printNoView) {
    const PrintRole role = m_modes.preOpenWindow ? PrintRole::kSource : PrintRole::kNoView;
    const win32::HWND host = m_pMainWindow ? m_pMainWindow->PrintHostWindow(role) : nullptr;
    if (!host) {
      WriteLog(L"CCefBrowserEventHandler::OnBeforePopup", L"print popup without a print host: refused");
      return true;
    }
    windowInfo.SetAsChild(host, CefRect{0, 0, kPrintPopupSize, kPrintPopupSize});
    windowInfo.style = kPrintPopupStyle;
    return false;
  }
  // A link meant for another window opens in this one; a PDF, or any file
  // while the page previews files, is downloaded instead.
  const std::string url = target_url.ToString();
  if (OpensElsewhere(target_disposition) && !url.empty() && browser) {
    if (url.find(".pdf") != std::string::npos || url.find(".PDF") != std::string::npos || m_modes.previewFile) {
      browser->GetHost()->StartDownload(target_url);
    } else {
      browser->GetMainFrame()->LoadURL(target_url);
    }
  }
  return true;
}

void CCefBrowserEventHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  {
    std::lock_guard lock(m_lock);
    m_liveBrowsers[browser->GetIdentifier()] = browser;
  }
  PlaceNewBrowser(browser, browser->GetHost()->GetWindowHandle());
}

bool CCefBrowserEventHandler::PlacePrintBrowser(CefRefPtr<CefBrowser> browser, win32::HWND browserWnd) {
  std::optional<PrintRole> role;
  if (m_modes.preOpenWindow) {
    role = PrintRole::kSource;  // the flag stays until the popup stops loading
  } else if (m_modes.pdfPrinted && !m_modes.showDevTools && !m_modes.openNewWindow && !m_modes.openNewWindowTab) {
    role = PrintRole::kPreview;
  } else if (m_modes.printNoView && !m_modes.showDevTools && !m_modes.openNewWindow && !m_modes.openNewWindowTab) {
    role = PrintRole::kNoView;  // it stays in the host it was made in until its page came
  }
  if (!role) return false;
  if (!m_pMainWindow->AdoptPrintBrowser(*role, browser, browserWnd)) {
    browser->GetHost()->CloseBrowser(true);
    return true;
  }
  AdmitPrintBrowser(*role, browser->GetIdentifier());
  if (*role == PrintRole::kSource) m_printing->SetSource(browser);
  return true;
}

void CCefBrowserEventHandler::PlaceNewBrowser(CefRefPtr<CefBrowser> browser, win32::HWND browserWnd) {
  if (!m_pMainWindow) return;
  if (PlacePrintBrowser(browser, browserWnd)) return;
  if (m_modes.openNewWindow) {
    m_modes.openNewWindow = false;
    // A pop-up window that went away before its browser came has nowhere to
    // hold it: the browser closes again.
    if (!m_pMainWindow->AdoptNewWindowBrowser(browserWnd)) browser->GetHost()->CloseBrowser(true);
    return;
  }
  if (m_modes.openNewWindowTab) {
    m_modes.openNewWindowTab = false;
    m_pMainWindow->BindNewTab(browserWnd);
  } else {
    win32::SetParent(browserWnd, m_pMainWindow->GetMainWindowHandle());
    m_pMainWindow->BindMainTab(browserWnd);
  }
  std::lock_guard lock(m_lock);
  m_browserList.push_back(browser);
}

bool CCefBrowserEventHandler::DoClose(CefRefPtr<CefBrowser>) { return false; }

void CCefBrowserEventHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  bool listed = false;
  win32::HWND browserWnd = browser->GetHost()->GetWindowHandle();
  {
    std::lock_guard lock(m_lock);
    m_liveBrowsers.erase(browser->GetIdentifier());
    m_modes.certificateErrorShown.erase(browser->GetIdentifier());
    const auto it = std::find_if(m_browserList.begin(), m_browserList.end(),
                                 [&](const CefRefPtr<CefBrowser>& b) { return b->IsSame(browser); });
    if (it != m_browserList.end()) {
      listed = true;
      m_browserList.erase(it);
    }
  }
  if (listed && m_pMainWindow) m_pMainWindow->CloseTab(browserWnd);
  m_processEnds.Forget(browser->GetIdentifier());
  m_printing->BrowserClosed(browser);
  for (int* printBrowser : {&m_modes.printNoViewBrowser, &m_modes.printSourceBrowser, &m_modes.printPreviewBrowser}) {
    if (*printBrowser == browser->GetIdentifier()) *printBrowser = 0;
  }
}

void CCefBrowserEventHandler::AdmitPrintBrowser(PrintRole role, int browserId) {
  CEF_REQUIRE_UI_THREAD();
  switch (role) {
    case PrintRole::kNoView:
      m_modes.printNoViewBrowser = browserId;
      break;
    case PrintRole::kSource:
      m_modes.printSourceBrowser = browserId;
      break;
    case PrintRole::kPreview:
      m_modes.printPreviewBrowser = browserId;
      break;
  }
}

void CCefBrowserEventHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {
  CEF_REQUIRE_UI_THREAD();
  // The page that "Continue" reloaded came without asking (its certificate
  // was already let through for the run): the acceptance is not kept for
  // some later certificate of that server.
  if (browser && frame && frame->IsMain() && m_modes.acceptCertificate &&
      m_modes.acceptCertificate->browser == browser->GetIdentifier()) {
    m_modes.acceptCertificate.reset();
  }
  // Only the no-view popup's own page is printed: not the first page of any
  // browser or frame that happens to end, nor its "not found".
  if (!m_modes.printNoView || !browser || !frame || !frame->IsMain() || httpStatusCode != 200) return;
  if (browser->GetIdentifier() != m_modes.printNoViewBrowser) return;
  m_modes.printNoView = false;
  if (m_pMainWindow) m_pMainWindow->OnNoViewPrintPageLoaded(browser);
  m_printing->NoViewPageLoaded(browser);
}

void CCefBrowserEventHandler::OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool, bool) {
  CEF_REQUIRE_UI_THREAD();
  if (isLoading || !browser) return;
  const int id = browser->GetIdentifier();
  // The preview first, then the source: one stop may end both waits.
  if (m_modes.printPreviewBrowser != 0 && id == m_modes.printPreviewBrowser) {
    m_modes.printPreviewBrowser = 0;
    m_modes.pdfPrinted = false;
    if (m_pMainWindow) m_pMainWindow->OnPrintPreviewLoaded(browser);
  }
  if (m_modes.preOpenWindow && m_modes.printSourceBrowser != 0 && id == m_modes.printSourceBrowser) {
    m_modes.preOpenWindow = false;
    m_printing->SourceLoaded();
    if (m_pMainWindow) m_pMainWindow->OnPrintSourceLoaded(browser);
  }
}

void CCefBrowserEventHandler::StartPrintToPDF(CefRefPtr<CefBrowser> viewer, const CefPdfPrintSettings& settings,
                                              bool showInViewer) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<CCefBrowserEventHandler> self(this);
    CefPostTask(TID_UI,
                [self, viewer, settings, showInViewer] { self->StartPrintToPDF(viewer, settings, showInViewer); });
    return;
  }
  m_printing->StartPrintToPDF(viewer, settings, showInViewer);
}

void CCefBrowserEventHandler::OnPdfWritten(CefRefPtr<CefBrowser> viewer, bool showInViewer, const std::wstring& path) {
  CEF_REQUIRE_UI_THREAD();
  m_modes.pdfPrinted = true;
  if (showInViewer) {
    if (!viewer) return;
    AdmitPrintBrowser(PrintRole::kPreview, viewer->GetIdentifier());
    viewer->GetMainFrame()->LoadURL(path);
    return;
  }
  // Sent: the main window makes or reloads the preview before anything else
  // of the browsers happens.
  if (m_pMainWindow) SendJsMessage(m_pMainWindow->GetMainWindowHandle(), WM_JS_PDFPRINTED);
}

void CCefBrowserEventHandler::OnPdfFailed() {
  CEF_REQUIRE_UI_THREAD();
  if (m_pMainWindow) m_pMainWindow->OnPrintPdfFailed();
}

void CCefBrowserEventHandler::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                                          const CefString& errorText, const CefString& failedUrl) {
  CEF_REQUIRE_UI_THREAD();
  // A load that was stopped or replaced by another is not an error.
  if (errorCode == ERR_ABORTED || !frame) return;
  const std::string url = failedUrl.ToString();
  WriteLog(L"CCefBrowserEventHandler::OnLoadError failedUrl", UrlForLog(win32::Utf8ToWideLossy(url)));
  WriteLog(L"CCefBrowserEventHandler::OnLoadError errorCode", std::to_wstring(errorCode));
  WriteLog(L"CCefBrowserEventHandler::OnLoadError errorText", errorText.ToWString());
  // An error page that could not be shown gets no error page of its own:
  // that would fail the same way, again and again.
  if (IsErrorPageUrl(url)) return;
  if (m_pMainWindow) PostJsMessage(m_pMainWindow->GetMainWindowHandle(), WM_JS_CLEARCACHEBEFOREEXIT);
  // The frame that failed shows the page, a sub-frame inside itself.
  frame->LoadURL(StoreErrorPage(BuildNetErrorPage(url, errorCode)));
  // A page that failed before the window was shown shows it, as the
  // loading window would wait for a page that never asks.
  if (frame->IsMain() && m_pMainWindow) m_pMainWindow->OnMainFrameError();
}

void CCefBrowserEventHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                                        cef_termination_status_t status) {
  CEF_REQUIRE_UI_THREAD();
  if (!browser) return;
  const std::string url = browser->GetMainFrame()->GetURL().ToString();
  const PageRecovery recovery = m_processEnds.ProcessEnded(browser->GetIdentifier(), status, win32::GetClock().Now());
  std::wstring what = L"browser " + std::to_wstring(browser->GetIdentifier()) + L": web process " +
                      win32::Utf8ToWideLossy(TerminationReasonText(status));
  if (url.empty()) {
    // Nothing was shown yet: there is no page to load again.
    WriteLog(L"CCefBrowserEventHandler::OnRenderProcessTerminated", what + L", no page to show again");
    return;
  }
  what += L", " + UrlForLog(win32::Utf8ToWideLossy(url));
  if (recovery == PageRecovery::kReload) {
    WriteLog(L"CCefBrowserEventHandler::OnRenderProcessTerminated", what + L": loaded again");
    browser->Reload();
    return;
  }
  // An error page of ours that keeps losing its process has no address of
  // its own to offer again: it stays as it is rather than loop.
  if (IsErrorPageUrl(url)) {
    WriteLog(L"CCefBrowserEventHandler::OnRenderProcessTerminated", what + L": left as it is");
    return;
  }
  WriteLog(L"CCefBrowserEventHandler::OnRenderProcessTerminated", what + L": error page");
  browser->GetMainFrame()->LoadURL(StoreErrorPage(BuildProcessGoneErrorPage(url, status)));
  if (m_pMainWindow) m_pMainWindow->OnMainFrameError();
}

void CCefBrowserEventHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
  CEF_REQUIRE_UI_THREAD();
  if (m_pMainWindow) m_pMainWindow->SetTabTitle(browser->GetHost()->GetWindowHandle(), title.ToWString());
}

bool CCefBrowserEventHandler::OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t certError,
                                                 const CefString& requestUrl, CefRefPtr<CefSSLInfo>,
                                                 CefRefPtr<CefRequestCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  const std::string url = requestUrl.ToString();
  const std::string server = UrlOrigin(url);
  const int id = browser ? browser->GetIdentifier() : 0;
  if (browser && callback && m_modes.TakeCertificateAcceptance(id, server)) {
    WriteLog(L"CCefBrowserEventHandler::OnCertificateError",
             L"accepted once " + std::to_wstring(certError) + L" " + UrlForLog(win32::Utf8ToWideLossy(url)));
    callback->Continue(true);
    return true;
  }
  WriteLog(L"CCefBrowserEventHandler::OnCertificateError",
           L"refused " + std::to_wstring(certError) + L" " + UrlForLog(win32::Utf8ToWideLossy(url)));
  if (!browser) return false;
  // The page's "Continue" will accept this server for this browser, and
  // nothing else.
  m_modes.certificateErrorShown[id] = server;
  browser->GetMainFrame()->LoadURL(StoreErrorPage(BuildCertErrorPage(url, certError)));
  if (m_pMainWindow) m_pMainWindow->OnMainFrameError();
  return false;
}

CefRequestHandler::ReturnValue CCefBrowserEventHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                                                             CefRefPtr<CefFrame> frame,
                                                                             CefRefPtr<CefRequest> request,
                                                                             CefRefPtr<CefRequestCallback> callback) {
  CEF_REQUIRE_IO_THREAD();
  const std::string url = request ? request->GetURL().ToString() : std::string();
  if (m_resourceFilter.Bypasses(url)) {
    WriteLog(L"CCefBrowserEventHandler::OnBeforeResourceLoad Client hello is RSA",
             UrlForLog(win32::Utf8ToWideLossy(url)));
    return RV_CONTINUE;
  }
  return m_resourceManager->OnBeforeResourceLoad(browser, frame, request, callback);
}

CefRefPtr<CefResourceHandler> CCefBrowserEventHandler::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                          CefRefPtr<CefFrame> frame,
                                                                          CefRefPtr<CefRequest> request) {
  CEF_REQUIRE_IO_THREAD();
  // The manager forgets the request either way.
  CefRefPtr<CefResourceHandler> fromManager = m_resourceManager->GetResourceHandler(browser, frame, request);
  if (CefRefPtr<CefResourceHandler> errorPage = ErrorPageHostAnswer(request)) return errorPage;
  return fromManager;
}

CefRefPtr<CefBrowser> CCefBrowserEventHandler::GetBrowser(win32::HWND browserWnd) {
  std::lock_guard lock(m_lock);
  for (const CefRefPtr<CefBrowser>& browser : m_browserList) {
    if (browserWnd && browser->GetHost()->GetWindowHandle() == browserWnd) return browser;
  }
  return nullptr;
}

CefRefPtr<CefBrowser> CCefBrowserEventHandler::GetBrowserById(int id) {
  std::lock_guard lock(m_lock);
  const auto it = m_liveBrowsers.find(id);
  return it == m_liveBrowsers.end() ? nullptr : it->second;
}

std::vector<CefRefPtr<CefBrowser>> CCefBrowserEventHandler::GetBrowsers() {
  std::lock_guard lock(m_lock);
  std::vector<CefRefPtr<CefBrowser>> browsers;
  for (const auto& [id, browser] : m_liveBrowsers) browsers.push_back(browser);
  return browsers;
}

void CCefBrowserEventHandler::CloseAllBrowsers() {
  CEF_REQUIRE_UI_THREAD();
  // Pop-up windows' browsers too: none outlives the main window. Closing one
  // changes the lists (OnBeforeClose), so work on a copy.
  for (const auto& browser : GetBrowsers()) browser->GetHost()->CloseBrowser(true);
}

void CCefBrowserEventHandler::CancelPendingWindow() {
  CEF_REQUIRE_UI_THREAD();
  m_modes.openNewWindow = false;
  m_modes.openNewWindowTab = false;
}
