#include "browser/page_call_relay.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "bridge/process_messages.h"
#include "browser/js_messages.h"
#include "browser/js_param_map.h"
#include "browser/main_window.h"
#include "core/logger.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"

namespace {

namespace pm = process_messages;

// A QnApp function name, checked against the vocabulary while compiling.
// (A loop rather than a pointer test: sanitizer builds reject comparing
// the address of a table entry with null while compiling.)
consteval std::string_view Fn(std::string_view name) {
  for (const pm::CallLayout& layout : pm::kQnAppLayouts) {
    if (layout.function == name) return name;
  }
  throw "not a forwarded QnApp function";
}

struct Call {
  IMainWindow& window;
  BrowserModes& modes;
  CefRefPtr<CefBrowser> browser;
  const CefListValue& args;

  std::wstring Wide(int index) const { return args.GetString(static_cast<std::size_t>(index)).ToWString(); }
  std::string Narrow(int index) const { return args.GetString(static_cast<std::size_t>(index)).ToString(); }
  // The function's own name: the render side keeps the page's callback under it.
  std::string Name() const { return Narrow(0); }
  std::string CallerId() const { return std::to_string(browser->GetIdentifier()); }

  void Post(win32::UINT message, win32::WPARAM wParam = 0, win32::LPARAM lParam = 0) const {
    win32::PostMessageW(window.GetMainWindowHandle(), message, wParam, lParam);
  }
  void Send(win32::UINT message, win32::WPARAM wParam = 0) const {
    win32::SendMessageW(window.GetMainWindowHandle(), message, wParam, 0);
  }
  void PostText(win32::UINT message, int index) const {
    win32::PostMessageW(window.GetMainWindowHandle(), message, 0, std::make_unique<std::string>(Narrow(index)));
  }
  template <class Map>
  void PostMap(win32::UINT message, Map map, win32::WPARAM wParam = 0) const {
    win32::PostMessageW(window.GetMainWindowHandle(), message, wParam, std::make_unique<Map>(std::move(map)));
  }
  // The start of the map of a call the page waits an answer for: the
  // caller's browser, so that the answer goes back to that page.
  JsParamMapW CallerW() const {
    const std::string id = CallerId();
    return {{std::string(kCallerBrowserKey), std::wstring(id.begin(), id.end())}};
  }
  // The same for a call answered under the function's name ("jsfuncname").
  JsParamMapW AnsweredW() const {
    JsParamMapW map = CallerW();
    map["jsfuncname"] = Wide(0);
    return map;
  }
  JsParamMapA AnsweredA() const { return {{"jsfuncname", Name()}, {std::string(kCallerBrowserKey), CallerId()}}; }
  // Texts of arguments 1..n under the names of the function's layout.
  JsParamMapW ByLayout(std::string_view function) const {
    JsParamMapW map;
    const pm::CallLayout* layout = pm::FindLayout(pm::kQnAppLayouts, function);
    for (const pm::MessageArg& arg : layout->args) map[std::string(arg.name)] = Wide(pm::ArgIndex(*layout, arg.name));
    return map;
  }
  // The key an opening call waits under, when the page gave a callback.
  std::wstring OptionalText(int index) const {
    return args.GetSize() > static_cast<std::size_t>(index) ? Wide(index) : std::wstring();
  }
};

void NotYet(const Call& call, const wchar_t* what) {
  WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived",
           win32::Utf8ToWideLossy(call.Name()) + L": not yet (" + what + L")");
}

void OpenWindow(const Call& call, win32::UINT message, bool& mode) {
  JsParamMapW map = call.CallerW();
  map["url"] = call.Wide(pm::QnAppArg("OpenNewWindow", "url"));
  map["timestrap"] = call.OptionalText(pm::QnAppArg("OpenNewWindow", "TimestampKey"));
  // The flag is set before the message goes, so the browser that the main
  // window creates for it finds it.
  mode = true;
  call.PostMap(message, std::move(map));
}

struct Row {
  std::string_view name;
  void (*act)(const Call&);
};

constexpr auto kRows = std::to_array<Row>({
    {Fn("Exit"), [](const Call& c) { c.Post(WM_JS_CLOSE); }},
    {Fn("Minimize"), [](const Call& c) { c.Post(WM_JS_MINIMIZE); }},
    {Fn("TopMost"),
     [](const Call& c) { c.Post(WM_JS_TOPMOST, 0, c.args.GetBool(pm::QnAppArg("TopMost", "options")) ? 1 : 0); }},
    {Fn("SetWebVersion"), [](const Call& c) { c.PostText(WM_JS_SETWEBVERSION, pm::QnAppArg("SetWebVersion", "version")); }},
    {Fn("Fresh"), [](const Call& c) { c.Post(WM_JS_FRESH); }},
    {Fn("Update"), [](const Call& c) { c.Post(WM_JS_UPDATE); }},
    {Fn("Continue"), [](const Call& c) { c.modes.acceptNextCertificateError = true; }},
    {Fn("PreOpenWindow"),
     [](const Call& c) { c.modes.preOpenWindow = c.args.GetBool(pm::QnAppArg("PreOpenWindow", "bPop")); }},
    {Fn("PrintNoView"),
     [](const Call& c) {
       c.modes.printNoView = true;
       c.PostText(WM_JS_PRINTNOVIEW, pm::QnAppArg("PrintNoView", "url"));
     }},
    {Fn("PrintPreView"),
     [](const Call& c) {
       c.modes.preOpenWindow = true;
       c.PostText(WM_JS_PRINTPREVIEW, pm::QnAppArg("PrintPreView", "url"));
     }},
    {Fn("PrintPwd"), [](const Call& c) { c.PostMap(WM_JS_PRINTPWD, c.ByLayout("PrintPwd")); }},
    {Fn("PrintFile"), [](const Call& c) { c.PostMap(WM_JS_PRINTFILE, c.ByLayout("PrintFile")); }},
    {Fn("PrintFileWithPost"), [](const Call& c) { c.PostMap(WM_JS_PRINTFILEWITHPOST, c.ByLayout("PrintFileWithPost")); }},
    {Fn("MaxOrRestore"), [](const Call& c) { c.Post(WM_JS_MAXORRESTORE); }},
    {Fn("RepairTool"), [](const Call& c) { c.Post(WM_JS_REPAIRTOOL); }},
    {Fn("About"), [](const Call& c) { c.Post(WM_JS_ABOUT); }},
    {Fn("ClearCacheBeforeExit"), [](const Call& c) { c.Post(WM_JS_CLEARCACHEBEFOREEXIT); }},
    {Fn("ReloadIgnoreCache"), [](const Call& c) { c.Post(WM_JS_RELOADIGNORECACHE); }},
    {Fn("ClearAndExit"), [](const Call& c) { c.Post(WM_JS_CLEARANDEXIT); }},
    {Fn("Print"), [](const Call& c) { NotYet(c, L"print to PDF"); }},
    {Fn("_PrintPreView"), [](const Call& c) { NotYet(c, L"print to PDF"); }},
    {Fn("_PrintNoView"), [](const Call& c) { NotYet(c, L"no-view printing"); }},
    {Fn("OpenIEUrl"), [](const Call& c) { c.PostText(WM_JS_OPENIEURL, pm::QnAppArg("OpenIEUrl", "url")); }},
    {Fn("OpenSystemBrowser"),
     [](const Call& c) { c.PostText(WM_JS_OPENSYSTEMBROWSER, pm::QnAppArg("OpenSystemBrowser", "url")); }},
    {Fn("OpenUkeyMgr"), [](const Call& c) { c.PostText(WM_JS_OPENUKEYMGR, pm::QnAppArg("OpenUkeyMgr", "uktype")); }},
    {Fn("DisableIME"), [](const Call& c) { NotYet(c, L"input method switch"); }},
    {Fn("EnableIME"), [](const Call& c) { NotYet(c, L"input method switch"); }},
    {Fn("PreViewFile"), [](const Call& c) { c.modes.previewFile = c.args.GetBool(pm::QnAppArg("PreViewFile", "bPre")); }},
    {Fn("ShowMainPage"),
     [](const Call& c) {
       WriteLog(L"FunctionName call:", L"ShowMainPage");
       c.Send(WM_JS_SHOWMAINPAGE);
     }},
    {Fn("ChangeLanguage"),
     [](const Call& c) {
       c.Post(WM_JS_CHANGELANGUAGE, static_cast<win32::WPARAM>(c.args.GetInt(pm::QnAppArg("ChangeLanguage", "iLangType"))));
     }},
    {Fn("GetLocalDriverVersion"),
     [](const Call& c) {
       JsParamMapW map = c.CallerW();
       map["name"] = c.Wide(0);
       map["driver_path"] = c.Wide(pm::QnAppArg("GetLocalDriverVersion", "driver_path"));
       map["driver_value"] = c.Wide(pm::QnAppArg("GetLocalDriverVersion", "driver_value"));
       map["timestrap"] = c.OptionalText(pm::QnAppArg("GetLocalDriverVersion", "TimestampKey"));
       c.PostMap(WM_JS_GETLOCALDRIVERVERSION, std::move(map));
     }},
    {Fn("OpenNewWindow"),
     [](const Call& c) { OpenWindow(c, WM_JS_OPENNEWWINDOW, c.modes.openNewWindow); }},
    {Fn("OpenNewWindowTab"),
     [](const Call& c) { OpenWindow(c, WM_JS_OPENNEWWINDOWTAB, c.modes.openNewWindowTab); }},
    {Fn("SetNopCallback"),
     [](const Call& c) {
       c.Send(WM_JS_NOP, static_cast<win32::WPARAM>(c.args.GetInt(pm::QnAppArg("SetNopCallback", "timeout"))));
     }},
    {Fn("TestDmp"), [](const Call& c) { c.Post(WM_JS_TESTDMP); }},
    {Fn("GetLocalAdapterInfo"), [](const Call& c) { c.PostMap(WM_JS_GETLOCALADAPTERINFO, c.AnsweredW()); }},
    {Fn("ZoomBrowser"),
     [](const Call& c) {
       const double step = c.args.GetDouble(pm::QnAppArg("ZoomBrowser", "zoommultiple"));
       if (c.Narrow(pm::QnAppArg("ZoomBrowser", pm::kNoCallbackMark)) == pm::kNoCallbackMark) {
         c.window.ZoomBrowser(c.window.GetCurrentBrowser(), step);
         return;
       }
       JsParamMapA map = c.AnsweredA();
       char text[64];
       std::snprintf(text, sizeof text, "%f", step);
       map["jsZoomMultiple"] = text;
       c.PostMap(WM_JS_ZOOMBROWSER, std::move(map));
     }},
    {Fn("PrintTemplate"),
     [](const Call& c) {
       if (c.args.GetSize() <= static_cast<std::size_t>(pm::QnAppArg("PrintTemplate", "browserId"))) return;
       JsParamMapW map = c.CallerW();
       map["strData"] = c.Wide(pm::QnAppArg("PrintTemplate", "options"));
       map["strTimestamp"] = c.Wide(pm::QnAppArg("PrintTemplate", "TimestampKey"));
       // The caller's identifier is the one the browser side knows, not the
       // number the page's message carries.
       c.PostMap(WM_JS_PRINTTEMPLATE, std::move(map), static_cast<win32::WPARAM>(c.browser->GetIdentifier()));
     }},
    {Fn("CallKeyBoardShortcutsKey"),
     [](const Call& c) {
       c.PostMap(WM_JS_CALLKEYBOARDSHORTCUTSKEY,
                 JsParamMapA{{"ShortcutsKey", c.Narrow(pm::QnAppArg("CallKeyBoardShortcutsKey", "strKey"))}});
     }},
    {Fn("GetUkeyConnectCSPname"), [](const Call& c) { c.PostMap(WM_JS_GETUKEYCONNECTCSPNAME, c.AnsweredA()); }},
    {Fn("GetUkeyConnectCN"), [](const Call& c) { c.PostMap(WM_JS_GETUKEYCONNECTCN, c.AnsweredA()); }},
    {Fn("GetUkeyStatus"),
     [](const Call& c) {
       WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived", L"strFunctionName == _T(GetUkeyStatus)");
       c.PostMap(WM_JS_GETUKEYSTATUS, c.AnsweredW());
     }},
    {Fn("GetPCImgStatus"),
     [](const Call& c) {
       WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived", L"strFunctionName == _T(GetPCImgStatus)");
       c.PostMap(WM_JS_GETPCIMGSTATUS, c.AnsweredW());
     }},
});

void RelayQnAppCall(const Call& call) {
  const std::string function = call.Name();
  for (const Row& row : kRows) {
    if (row.name == function) return row.act(call);
  }
  // "Tryagain" among others: nothing to do, and the page waits for nothing.
  WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived", L"ignored: " + win32::Utf8ToWideLossy(function));
}

void RelaySigningCall(const Call& call) {
  const std::string function = call.Name();
  // The operation codes follow the order of the signing functions.
  for (std::size_t i = 0; i < pm::kISignLayouts.size(); ++i) {
    const pm::CallLayout& layout = pm::kISignLayouts[i];
    if (layout.function != function) continue;
    JsParamMapW map = call.CallerW();
    for (const pm::MessageArg& arg : layout.args) map[std::string(arg.name)] = call.Wide(pm::ArgIndex(layout, arg.name));
    call.PostMap(WM_JS_ISIGN, std::move(map), static_cast<win32::WPARAM>(i + ISIGN_OP_GET_CERT_LIST));
    return;
  }
  WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived", L"ignored: " + win32::Utf8ToWideLossy(function));
}

}  // namespace

bool CPageCallRelay::Relay(IMainWindow& mainWindow, CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName().ToString();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  const Call call{mainWindow, m_modes, browser, *args};
  if (name == pm::kFromRender) {
    RelayQnAppCall(call);
    return true;
  }
  if (name == pm::kFromRenderISign) RelaySigningCall(call);
  return false;
}
