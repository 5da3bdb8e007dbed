#pragma once
// The main window: a skinned window whose "body" holds the main browser. It
// is created off screen and shown when the page asks for it (or when the
// first load fails, or when the loading window gives up). Every call a page
// forwards reaches it as a WM_JS_ message; long ones run as page jobs.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/background_threads.h"
#include "app/dui_dev_tool.h"
#include "app/idle_timer.h"
#include "app/page_jobs.h"
#include "app/ukey_status.h"
#include "app/ukey_watch.h"
#include "browser/cef_browser_event_handler.h"
#include "browser/main_window.h"
#include "cef/cef_ref_ptr.h"
#include "core/cookie_item.h"
#include "dui/bind_control_ui.h"
#include "dui/option_ui.h"
#include "dui/window_impl_base.h"
#include "printing/print_preview_host.h"
#include "protocol/js_call_result.h"
#include "protocol/js_message_dispatch.h"
#include "protocol/js_param_map.h"
#include "protocol/page_functions.h"
#include "security/ci_sign_holder.h"
#include "security/sync_calls.h"
#include "security/ukey_table.h"
#include "update/url_request_client.h"

class CBackgroundBoxes;
class CDUIAbout;
class CDUICover;
class CDUILoading;
class CDUIPrintFile;
class CDUIPrintPwd;
class CDUIPopWnd;
class CDUIPrint;
class CMessageWnd;
class CMsgWnd;
class CUpdateBoxes;
class QnSimpleBrowserWnd;

class CBrowserWnd : public dui::WindowImplBase, public IMainWindow, public IPrintPreviewHost {
 public:
  // An empty start URL becomes GetMainUrl().
  explicit CBrowserWnd(const std::wstring& startUrl);
  ~CBrowserWnd() override;

  static CBrowserWnd* getCBrowserWndHandle() { return m_pCBrowserWnd; }

  void OnWindowInit(dui::TNotifyUI& msg);
  void CreateMainBrowser();
  // "MainSite" / "Url" of the shipped Set.ini, else the built-in login page.
  static std::wstring GetMainUrl();
  // "UpdateSite" / "Url" of the shipped Set.ini, else the built-in query.
  static std::wstring GetUpdateUrl();
  void CloseOrHide();
  // Closes the window, and with it the client, as the user's close does, for
  // an end that comes from outside: the session ends or the X server is
  // gone. Nobody is left to answer a question, so a download in progress
  // does not hold the close. UI thread.
  void CloseForSessionEnd();
  CefRefPtr<CCefBrowserEventHandler> GetClientHandler() const { return m_pClientHandler; }

  bool IsShown() const { return m_bShown; }

  // IMainWindow:
  win32::HWND GetMainWindowHandle() const override { return m_hWnd; }
  void BindMainTab(win32::HWND browserWnd) override;
  void BindNewTab(win32::HWND browserWnd) override;
  bool AdoptNewWindowBrowser(win32::HWND browserWnd) override;
  void CloseTab(win32::HWND browserWnd) override;
  void OnMainFrameError() override;
  void SetTabTitle(win32::HWND browserWnd, const std::wstring& title) override;
  win32::HWND PrintHostWindow(PrintRole role) override;
  bool AdoptPrintBrowser(PrintRole role, CefRefPtr<CefBrowser> browser, win32::HWND browserWnd) override;
  void OnNoViewPrintPageLoaded(CefRefPtr<CefBrowser> browser) override;
  void OnPrintPreviewLoaded(CefRefPtr<CefBrowser> browser) override;
  void OnPrintPdfFailed() override;
  CefRefPtr<CefBrowser> GetCurrentBrowser() override;
  void SetInputMethodEnabled(bool enabled) override;
  void ZoomBrowser(CefRefPtr<CefBrowser> browser, double step) override;

  // IPrintPreviewHost:
  win32::HWND PrintResultWindow() const override { return m_hWnd; }
  std::wstring CurrentPageUrl() const override { return m_strCurUrl; }
  void RequestPreviewPdf(CefRefPtr<CefBrowser> previewBrowser, const CefPdfPrintSettings& settings) override;

  // The text of a print result code (a PrintResult) with its title in the
  // prompt box, without waiting; a code that is none is only logged. Every
  // print window's result comes here (WM_JS_PRINTRESULT). Main thread.
  void ShowPrintResult(int code);
  // The print preview window, once made.
  CDUIPrint* GetPrintPreviewWnd() const { return m_pPrintPreWnd.get(); }

  // A new pop-up window with a browser on `url`; the page hears under `key`
  // when it closes. False when the window or its browser could not be made.
  bool OpenNewWindow(const std::wstring& url, const std::string& key, int openerId);
  // A new tab on `url`, shown at once; the opener's page hears under `key`
  // when the tab closes. False when the skin has no tab strip ("pageLabel"
  // and "pageContainer") or the browser could not be made. UI thread.
  bool OpenNewWindowTab(const std::wstring& url, const std::string& key, int openerId);

  // Answers the page that called (browser 0: the selected tab's page); an
  // answer for a page whose web process went since is dropped. Any thread.
  void ReplyToPage(PageCaller caller, std::string_view key, const JsCallResult& result);
  // The answer {"value": value} as compact JSON, for the page's callback
  // under `key`; nothing for an empty key. Any thread.
  void SendQnAppCallbackValue(const std::wstring& key, const std::wstring& value, const std::wstring& errorcode,
                              const std::wstring& errormsg, PageCaller caller = {});

  // The small windows made at the first show of the main page: the cover,
  // the hidden print hosts and both message boxes. Once only.
  void CreateSmallWindows();
  // The About window, made at its first use.
  void ShowAbout();
  CMsgWnd* GetMsgTipWnd() const { return m_pMsgTipWnd.get(); }
  CMessageWnd* GetMsgWnd() const { return m_pMsgWnd.get(); }
  CDUICover* GetCoverWnd() const { return m_pCoverWnd.get(); }
  CDUIAbout* GetAboutWnd() const { return m_pAboutWnd.get(); }
  // The page's file and envelope printing: each window is made at its first
  // request, then only hidden and shown again. UI thread.
  void PrintFileForPage(const JsParamMapW& params, bool withPost);
  void PrintPwdForPage(const JsParamMapW& params);
  // Prints the page's voucher template at once and answers the page under
  // its key. UI thread.
  void PrintTemplateForPage(const JsParamMapW& params, int callerId);
  CDUIPrintFile* GetPrintFileWnd() const { return m_pPrintFileWnd.get(); }
  CDUIPrintPwd* GetPrintPwdWnd() const { return m_pPrintPwdWnd.get(); }
  // The text of the tab of the browser in `browserWnd` ("" without a tab).
  std::wstring GetTabTitle(win32::HWND browserWnd) const;
  // The tab strip (browser_wnd_tabs.cpp), UI thread. A click on a control of
  // "pageLabel": its label selects the tab, "<label>_close" closes it; false
  // when the click is refused and ends there (the main tab's close).
  bool OnTabClick(dui::CControlUI& sender);
  // "selectchanged" of a tab option: its browser is shown, the others hidden.
  void OnSelectChanged(dui::TNotifyUI& msg);
  void ShowTabBrowser(dui::COptionUI* option);
  dui::COptionUI* FindTabOption(win32::HWND browserWnd);
  // The label and page of the tab of `browserWnd` (null without one), the
  // page shown (tests).
  dui::CControlUI* GetTabLabel(win32::HWND browserWnd) const;
  dui::CControlUI* GetTabPage(win32::HWND browserWnd) const;
  dui::CControlUI* GetSelectedTabPage() const { return m_pSelectedPage; }
  // IDialogBuilderCallback: "BindContorl" elements of the skin.
  dui::CControlUI* CreateControl(const wchar_t* pstrClass) override;

  // An update check in `mode` (UPDATE_MODE_AUTO or UPDATE_MODE_MANUAL) on
  // the update's worker; while one runs, an automatic request only says so.
  void StartUpdate(int mode);
  // The cookies of the start-up report's answer, as host cookies of the
  // main site. UI thread.
  void SetCefCookies(const std::vector<CookieItem>& cookies);

  // The frame (main_frame.cpp). The language: 0 zh-CN, 1 zh-TW, 2 en.
  enum class LanguageAsker { kPage, kUser };
  void ChangeLanguage(int language, LanguageAsker asker);
  // The page's chooseLangulage with the language's code ("" for none).
  void NotifyPageLanguage(int language);
  void MinimizeWnd();
  void Fresh();
  void GoBack();
  void GoForward();
  void SetTopMost(bool topMost);
  // The window's size at the first show: the configured size within the
  // work area, never below the skin's minimum. In and out.
  void AdjustMinInfo(int& width, int& height);
  CIdleTimer* GetIdleTimer() const { return m_pIdleTimer.get(); }

  // Page services (page_services.cpp).
  void ShowDevTool();
  // IMainWindow: the tools window, shown with the selected tab's tools.
  win32::HWND ShowDevToolWindow() override;
  CDUIDevTool* GetDevToolWnd() const { return m_pDevToolWnd.get(); }
  void ShowProgressWnd(bool show);
  // The page's key list (a JSON array of virtual-key codes), pressed into
  // this window once it has the focus; anything else presses nothing.
  void CallKeyBoardShortcutsKey(const std::string& keys);

  // Page jobs running or waiting for the lock (tests).
  int RunningPageJobs() const { return m_jobs.Running(); }
  // The prompt and driver-check threads (tests); null before the window's init.
  CBackgroundThreads* GetBackgroundThreads() const { return m_pBackgroundThreads.get(); }
  // Where the driver check asks for the drivers' state; before the window's
  // init (tests: another state than the client's "nothing to install").
  void SetInputProtectDrivers(std::shared_ptr<IInputProtectDrivers> drivers) { m_pDrivers = std::move(drivers); }

 protected:
  // WindowImplBase:
  const wchar_t* GetWindowClassName() const override { return L"CBrowserWnd"; }
  win32::LRESULT HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) override;
  void OnFinalMessage(win32::HWND hWnd) override;
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"132"; }
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return dui::UILIB_RESOURCE; }
  int GetResourceID() const override { return 129; }
  win32::LRESULT OnClose(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override;
  win32::LRESULT OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override;
  // The frame's parts of the base (main_frame.cpp).
  void InitWindow() override;
  void Notify(dui::TNotifyUI& msg) override;
  win32::LRESULT MessageHandler(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam, bool& bHandled) override;
  win32::LRESULT OnSysCommand(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam,
                              win32::BOOL& bHandled) override;

 private:
  // The frame's messages (timers, session, move, tray, commands); an answer
  // when the message ends there.
  std::optional<win32::LRESULT> HandleFrameMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam);
  void OnTrayCallback(win32::LPARAM mouseMessage);
  // False when the command is refused and the base must not see it.
  bool OnTrayCommand(win32::UINT id);
  void OnMove();
  void CreateTrayIcon();
  void GiveTrayIconItsMenu();
  void DeleteTrayIcon();
  // The nop message to the selected tab's page.
  void NopHandler();
  // Ends the DevTools window with the main window.
  void CloseDevTool();
  // The caption band's mouse hook (app/mouse_hook.h), once the main browser
  // exists; removed when the window closes.
  void InstallMouseHook();
  // The page's keys, once this window has the focus (a bounded wait).
  void PressPendingShortcuts();
  // The WM_JS_ messages; false for a message that is not one of them.
  bool HandleJsMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam);
  // The handler of each WM_JS_ message the window answers.
  static std::span<const JsHandlerRow<CBrowserWnd>> JsHandlers();
  enum class WindowPlace { kPopup, kTab };
  // Opens the window or tab a page asked for; a page whose window could not
  // be made hears "E:99" at once.
  void OpenWindowForPage(const JsParamMapW* params, WindowPlace place);
  void ShowMainPage();
  void MaxOrRestore();
  // Runs a page job; refused once the window closes.
  void StartPageJob(std::function<void()> job);
  void GetLocalAdapterInfoHandler(const JsParamMapW& params);
  void ZoomBrowserHandler(const JsParamMapA& params);
  void GetUkeyConnectCNHandler(const JsParamMapA& params);
  // Runs one asynchronous signing call (an ISignOperation) as a page job on
  // the window's signing holder and answers the calling page.
  void ISignCallbackHandler(const JsParamMapW& params, int operation);
  // The page of browser `callerId` (0: the selected tab's). Any thread.
  CefRefPtr<CefBrowser> CallerBrowser(int callerId);
  void PopupGone(QnSimpleBrowserWnd* popup);
  // Closing: whoever waits on a message box hears "closed".
  void AnswerWaitingBoxes();
  // The final message: the small windows go, the boxes once their waiting
  // callers have left.
  void DeleteSmallWindows();
  void DeletePrintFileWindows();
  // The start-up report to the update service; its answer's cookies go to
  // the browser and to later update requests.
  void ReportToUpdateService();
  // The update's workers end (bounded) and reach the window no more.
  void StopUpdateWorkers();
  // The background threads and the USB-key watch, made at the window's init.
  void StartBackgroundWork();
  // The prompt and driver-check threads end (bounded) and reach the window
  // no more; the USB-key watch ends.
  void StopBackgroundWork();
  // WM_CLOSE: during an update download the user is asked first, and the
  // window stays. True when the close is held back.
  bool HoldCloseForDownload();
  void OnDownloadComplete(const std::wstring& path);
  void OnVerifyFailed();
  // WM_DEVICECHANGE: the page of the last GetUkeyStatus hears when no key is left.
  void OnDeviceChange();
  // WM_JS_OPENUKEYMGR: the vendor's management tool of the USB-key `type`.
  void OpenUkeyMgr(const std::string& type);

  // Printing with a preview (WM_JS_PRINTPREVIEW), without one
  // (WM_JS_PRINTNOVIEW): the current page opens `url` as a hidden popup and
  // asks the browser host to print it.
  void PrintPreView(const std::string& url);
  void PrintNoView(const std::string& url);
  // The page's PDF is written (WM_JS_PDFPRINTED): the preview window shows it.
  void OnPdfPrinted();
  // The preview window, made once and then only shown again.
  void ShowPrintPreviewWindow();
  // The preview's browser on the PDF, made once as the window's child.
  void CreatePreviewBrowser();
  // WM_TIMER of the window's print timers; false for another timer.
  bool OnPrintTimer(win32::WPARAM id);

  static CBrowserWnd* m_pCBrowserWnd;

  bool m_bStarting = true;
  bool m_bErrorBeforeShow = false;
  bool m_bShown = false;
  bool m_bClosing = false;
  bool m_bSessionEnding = false;
  std::wstring m_strCurUrl;
  std::string m_strWebVersion;
  // The PrintScreen blocker while a page keeps it on (app/print_screen.h).
  win32::HHOOK m_hAntiPrintScreenHook = nullptr;
  CDUILoading* m_pLoadingWnd = nullptr;
  std::wstring m_strStartUrl;
  win32::RECT m_rcBody;
  CefRefPtr<CCefBrowserEventHandler> m_pClientHandler;
  CefRefPtr<EBCUrlRequestClient> m_pUrlClient{new EBCUrlRequestClient()};  // no request is started with it
  int m_nMinWidth = 0;
  int m_nMinHeight = 0;
  int m_nWndWidth = 0;
  int m_nWndHeight = 0;

  // The pop-up windows that live, the one opened last, and each one's
  // opener (its page hears when the window goes).
  QnSimpleBrowserWnd* m_pNewWindowWnd = nullptr;
  std::map<QnSimpleBrowserWnd*, int> m_popupOpeners;

  // Tabs. Job threads ask for the current browser while the UI thread binds
  // and closes tabs, so m_mapTabBrowser is read and written under m_tabLock.
  mutable std::mutex m_tabLock;
  win32::HWND m_hMainBrowserWnd = nullptr;
  std::vector<std::unique_ptr<dui::COptionUI>> m_tabOptions;  // never in a layout
  std::map<dui::COptionUI*, win32::HWND> m_mapTabBrowser;
  // The tab strip of a skin that has one; UI thread only. A label is a tab's
  // control in "pageLabel", a page its control in "pageContainer".
  std::deque<dui::CBindContorlUI*> m_pendingTabs;  // pages whose browser has not come, oldest first
  std::map<dui::CControlUI*, dui::CControlUI*> m_mapPageLabel;
  std::map<dui::CControlUI*, dui::CControlUI*> m_mapLabelPage;  // the tabs that live
  std::map<dui::CControlUI*, win32::HWND> m_mapLabelWnd;
  std::map<win32::HWND, dui::CControlUI*> m_mapWndLabel;
  // In the order opened, main tab first; a tab closed by its page stays
  // (m_mapLabelPage tells whether it lives), a close click takes it out.
  std::vector<dui::CControlUI*> m_vecTabLabels;
  std::map<dui::CControlUI*, std::string> m_mapTabKeys;  // the opener's key, when it gave one
  std::map<dui::CControlUI*, int> m_mapTabOpeners;
  dui::CControlUI* m_pSelectedPage = nullptr;  // the page shown
  // Tab strip helpers (browser_wnd_tabs.cpp).
  void HideTab(dui::CControlUI* label, dui::CControlUI* page);
  void ShowTab(dui::CControlUI* label);
  // The live tab after `label` in the strip's order, else the live one before.
  dui::CControlUI* NeighbourTab(const dui::CControlUI* label) const;
  // Shows `label`'s tab and hides every other live tab but `except`.
  void SelectTab(dui::CControlUI* label, const dui::CControlUI* except = nullptr);
  // Takes the tab's label, close button and page out of the skin and the maps.
  void DropTabControls(dui::CControlUI* label);
  // The main browser on "body" (the client area without one), unless the
  // tab strip shows another tab.
  void PlaceMainBrowser();

  // The page that asks for the USB keys' presence, the vendors' tools and
  // the watch of USB devices (UI thread).
  CUkeyStatus m_ukeyStatus;
  CUkeyTable m_ukeyTable;
  CUkeyWatch m_ukeyWatch;

  // The small windows; the main window is their one owner.
  std::unique_ptr<CDUICover> m_pCoverWnd;
  std::unique_ptr<CDUIAbout> m_pAboutWnd;
  std::unique_ptr<CDUIPopWnd> m_pPrintWnd;
  std::unique_ptr<CDUIPopWnd> m_pPrintNoViewWnd;
  std::unique_ptr<CDUIPrint> m_pPrintPreWnd;
  // The page opened the preview itself: its PDF gets the preview's browser.
  bool m_bPreviewByPage = false;
  CefRefPtr<CefBrowser> m_previewBrowser;
  std::unique_ptr<CMsgWnd> m_pMsgTipWnd;
  std::unique_ptr<CMessageWnd> m_pMsgWnd;
  std::unique_ptr<CUpdateBoxes> m_pUpdateBoxes;
  std::unique_ptr<CDUIPrintFile> m_pPrintFileWnd;
  std::unique_ptr<CDUIPrintPwd> m_pPrintPwdWnd;
  // The prompt and driver-check threads; they end before the boxes go.
  std::shared_ptr<IInputProtectDrivers> m_pDrivers = std::make_shared<CNoInputProtectDrivers>();
  std::unique_ptr<CBackgroundBoxes> m_pBackgroundBoxes;
  std::unique_ptr<CBackgroundThreads> m_pBackgroundThreads;
  std::unique_ptr<CDUIDevTool> m_pDevToolWnd;

  // The frame: the page's idle watch, the tray icon, the page's keys that
  // wait for the window's focus.
  std::unique_ptr<CIdleTimer> m_pIdleTimer;
  bool m_bTrayIcon = false;
  static constexpr win32::UINT_PTR kShortcutsTimer = 102;
  std::vector<unsigned char> m_pendingShortcuts;
  int m_nShortcutTries = 0;

  // The pages' synchronous signing and enrollment calls, made with the
  // window and handed to each browser client it makes.
  const std::shared_ptr<CSyncSecurityCalls> m_securityCalls = std::make_shared<CSyncSecurityCalls>();
  // Last: the jobs end before the members they use go.
  // The page jobs' signing holder (one job at a time holds it). Made at
  // first use, when the signing settings are in place.
  std::unique_ptr<CiSignHolder> m_signHolder;
  CPageJobs m_jobs;
};
