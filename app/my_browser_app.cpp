#include "app/my_browser_app.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <exception>
#include <string>

#include "app/address_space.h"
#include "app/app_globals.h"
#include "app/browser_wnd.h"
#include "app/command_line.h"
#include "app/crash_filter.h"
#include "app/dui_loading.h"
#include "app/init_log.h"
#include "app/main_window_size.h"
#include "app/session_end.h"
#include "app/single_instance.h"
#include "app/utility_hooks_link.h"
#include "bridge/render_process_setup.h"
#include "browser/error_page_host.h"
#include "browser/network_trust.h"
#include "cef/cef_app.h"
#include "core/config_info.h"
#include "core/language_table.h"
#include "core/logger.h"
#include "core/paths.h"
#include "core/utility_hooks.h"
#include "dui/paint_manager_ui.h"
#include "protocol/error_code_table.h"
#include "security/signing_settings.h"
#include "update/download_leftovers.h"
#include "win32/code_page.h"
#include "win32/crash_handler.h"
#include "win32/icon.h"
#include "win32/window.h"
#include "win32/x_server.h"

std::atomic<bool> g_doExit{false};
bool g_bClearCache = false;
win32::UINT g_uShowMessage = 0;
CDUILoading* g_pLoadingWnd = nullptr;

namespace {

constexpr wchar_t kTitle[] = L"Talvern企业网银";
constexpr char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/49.0.2623.87 Safari/537.36 "
    "Varnel/1.0";
// Overlapped; made without WS_VISIBLE (0x10000000), which start-up leaves
// to the moment the page asks for the window.
constexpr win32::DWORD kMainStyle = 0x00CF0000;
constexpr win32::DWORD kMainExStyle = 0x100;        // window edge
constexpr win32::DWORD kLoadingStyle = 0x82000000;  // pop-up, clip children
constexpr win32::DWORD kLoadingExStyle = 0x88;      // tool window, top-most
constexpr int kClientIconResource = 128;

win32::HANDLE g_hMutex = nullptr;
// The module the skins belong to: they are found among the embedded
// resources, so the framework only keeps this marker.
char g_moduleInstance;

// Every window of the client lives on an X server (XWayland on a Wayland
// desktop). Without one nothing can be shown, not even a message box: the
// reason goes to the log and to the error output, and the start ends here
// instead of failing later inside GTK.
bool HasXServer() {
  const std::string problem = win32::XServerProblem();
  if (problem.empty()) return true;
  WriteLog(L"CMyBrowserApp::InitInstance", win32::Utf8ToWideLossy(problem));
  std::fprintf(stderr, "%s\n", problem.c_str());
  return false;
}

// The web engine aborts inside its start when the address-space limit leaves
// it too little room: the start ends before it, saying what the client needs.
bool HasAddressSpace() {
  const std::string problem = AddressSpaceProblem();
  if (problem.empty()) return true;
  WriteLog(L"CMyBrowserApp::InitInstance", win32::Utf8ToWideLossy(problem));
  std::fprintf(stderr, "%s\n", problem.c_str());
  return false;
}

}  // namespace

int CMyBrowserApp::InitInstance(const std::vector<std::wstring>& args) {
  try {
    InstallCrashFilter(GetAppDataPath());
    InitLog();
    if (!HasXServer() || !HasAddressSpace()) return 1;
    // The system libraries a Windows process preloads have no counterpart
    // here: nothing is loaded.
    LoadAppCfg();
    const CommandLineScan scan = ScanCommandLine(args);
    if (!scan.orgIdArgument.empty()) SaveOrgIdArgument(scan.orgIdArgument);
    if (!scan.subProcess && ApplySingleInstance(&g_hMutex) == InstanceStart::Exit) return 0;
    // The instance is this one now: the preview files of a run that did not
    // reach its exit (ended, killed) go, as its exit would have deleted them.
    if (!scan.subProcess) DeletePreviewFiles();
    // So do the downloads such a run cut short; only with the lock held, as
    // another instance's downloads in progress look the same.
    if (!scan.subProcess && g_hMutex) DeleteUnfinishedDownloads();
    dui::CPaintManagerUI::SetInstance(&g_moduleInstance);
    if (!g_pLanguageTable) g_pLanguageTable = new CLanguageTable();
    dui::CPaintManagerUI::m_nMultiLanguage = g_pLanguageTable->GetLanguage();
    g_programConfig->Load();
    ApplySigningSettings();
    cef_enable_highdpi_support();
    // The browser side asks the layer's application object for nothing; the
    // web processes build theirs from the render-process library. Handing
    // the render side's one here would link the page objects' code into the
    // executable, where nothing runs it.
    const int subProcess = cef_execute_process(CefMainArgs(), nullptr, nullptr);
    if (subProcess >= 0) return subProcess;
    return RunBrowserProcess();
  } catch (const std::exception& error) {
    // Logged and the instance record gone before the box waits for its OK;
    // then the end of a crash, with its dump: never a success.
    win32::ReportEscapedException("InitInstance");
    std::wstring text = win32::Utf8ToWideLossy(error.what()).substr(0, 256) + L" InitInstance";
    ShowErrorBox(text, kTitle);
    win32::EndAfterEscapedException();
  } catch (...) {
    win32::EndOnEscapedException("InitInstance");
  }
}

int CMyBrowserApp::RunBrowserProcess() {
  // From here a logout or a stop ends the client through its close.
  WatchSessionEndSignals();
  CefSettings settings;
  settings.no_sandbox = true;
  settings.multi_threaded_message_loop = true;
  settings.cache_path = win32::WideToUtf8(GetCefCachePath());
  settings.user_agent = kUserAgent;
  settings.locale = "zh-CN";
  settings.log_severity = LOGSEVERITY_DISABLE;
  // Certificates are always checked: ignore_certificate_errors stays off.
  PrepareRenderProcesses();
  const bool layerStarted = cef_initialize(CefMainArgs(), settings, nullptr, nullptr);
  if (!layerStarted) WriteLog(L"CMyBrowserApp::InitInstance", L"the browser layer did not start");

  // The client's mark on every window it opens, as the desktop's task bar
  // and window switcher show them.
  if (win32::HICON icon = win32::LoadIconW(kClientIconResource)) {
    gtk_window_set_default_icon(win32::IconPixbuf(icon));
    win32::DestroyIcon(icon);
  }

  auto mainWnd = std::make_unique<CBrowserWnd>(L"");
  mainWnd->Create(nullptr, kTitle, kMainStyle, kMainExStyle);
  ConnectUtilityHooks(mainWnd->GetHWND());
  SetSessionEndClose([window = mainWnd.get()] { window->CloseForSessionEnd(); });

  // Unmapped until the page asks to be shown: a window mapped off screen is
  // one a window manager may pull back into view. Placed off screen all the
  // same, so that windows centred on it meanwhile take the work area. The
  // configured size is in the desktop's logical pixels, as every window's:
  // GTK scales them to the monitor.
  const MainWindowSize size = ReadMainWindowSize();
  win32::MoveWindow(mainWnd->GetHWND(), -size.width, -size.height, size.width, size.height, win32::FALSE_);

  g_pLoadingWnd = new CDUILoading(mainWnd.get());
  g_pLoadingWnd->Create(nullptr, L"Load", kLoadingStyle, kLoadingExStyle);
  g_pLoadingWnd->ShowWindow(true, true);

  // Here, before any browser (the main one is made from the loop, when the
  // main window's "windowinit" comes): a web process learns the hosts
  // answered locally when it starts, and any page may reach the error pages'
  // host (a frame, a link) before the first error page, its TLS handshake
  // going straight from the network process to the proxy. Allowing the
  // host's certificate later, on that handshake, would race it. After the
  // windows: the layer loads GIO's TLS module for the certificate meanwhile.
  if (layerStarted) {
    ServeErrorPageHostLocally();
    // The pages trust the servers the client's own transfers trust.
    TrustNetworkCaBundle();
  }

  dui::CPaintManagerUI::MessageLoop();
  SetSessionEndClose(nullptr);
  dui::CPaintManagerUI::Term();

  // Shutdown, in order.
  const bool clearCache = g_bClearCache;
  ConnectUtilityHooks(nullptr);
  if (g_pErrorCodeTable) ReleaseErrorCodeTable();
  cef_shutdown();
  if (clearCache && !g_strCefCachePath.empty()) EmptyDirectory(g_strCefCachePath);
  if (g_hMutex) {
    win32::CloseHandle(g_hMutex);
    g_hMutex = nullptr;
  }
  SaveInstancePid(true);
  delete g_pLanguageTable;
  g_pLanguageTable = nullptr;
  ShutdownLogger();
  mainWnd.reset();
  return 0;
}
