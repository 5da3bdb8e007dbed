#include "browser/page_call_relay.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "browser/main_window.h"
#include "browser/page_printing.h"
#include "core/logger.h"
#include "protocol/js_message_dispatch.h"
#include "protocol/page_functions.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"

namespace {

namespace pm = process_messages;

namespace keys = page_call_keys;

// A QnApp function that is sent, checked against the vocabulary while
// compiling.
consteval std::string_view Fn(std::string_view name) { return pm::SentQnAppFunction(name); }

struct Call {
  IMainWindow& window;
  BrowserModes& modes;
  CPagePrinting& printing;
  CefRefPtr<CefBrowser> browser;
  const CefListValue& args;

  std::wstring Wide(int index) const { return args.GetString(static_cast<std::size_t>(index)).ToWString(); }
  std::string Narrow(int index) const { return args.GetStringUtf8(static_cast<std::size_t>(index)); }
  // The function's own name: the render side keeps the page's callback under it.
  std::string Name() const { return Narrow(0); }
  std::string CallerId() const { return std::to_string(browser->GetIdentifier()); }
  // Which of the browser's pages calls: its answer goes to that page only.
  std::string CallerPage() const { return std::to_string(browser->GetPageNumber()); }

  void Post(const JsMessage<JsNumbers>& message, win32::WPARAM wParam = 0, win32::LPARAM lParam = 0) const {
    PostJsMessage(window.GetMainWindowHandle(), message, wParam, lParam);
  }
  void Send(const JsMessage<JsNumbers>& message, win32::WPARAM wParam = 0) const {
    SendJsMessage(window.GetMainWindowHandle(), message, wParam);
  }
  // Posts `message` with the payload it declares, and no other.
  template <class Payload>
  void Post(const JsMessage<Payload>& message, std::type_identity_t<Payload> payload, win32::WPARAM wParam = 0) const {
    PostJsMessage(window.GetMainWindowHandle(), message, std::make_unique<Payload>(std::move(payload)), wParam);
  }
  // The start of the map of a call the page waits an answer for: the
  // caller's browser, so that the answer goes back to that page.
  JsParamMapW CallerW() const {
    const std::string id = CallerId();
    const std::string page = CallerPage();
    JsParamMapW map;
    SetParam(map, keys::kCallerBrowser, std::wstring(id.begin(), id.end()));
    SetParam(map, keys::kCallerPage, std::wstring(page.begin(), page.end()));
    return map;
  }
  // The same for a call answered under the function's name.
  JsParamMapW AnsweredW() const {
    JsParamMapW map = CallerW();
    SetParam(map, keys::kFunctionName, Wide(0));
    return map;
  }
  JsParamMapA AnsweredA() const {
    JsParamMapA map;
    SetParam(map, keys::kFunctionName, Name());
    SetParam(map, keys::kCallerBrowser, CallerId());
    SetParam(map, keys::kCallerPage, CallerPage());
    return map;
  }
  // Texts of arguments 1..n under the names of the layout's arguments.
  JsParamMapW ByLayout(const pm::CallLayout& layout) const {
    JsParamMapW map;
    for (const pm::MessageArg& arg : layout.args) SetParam(map, arg.name, Wide(pm::ArgIndex(layout, arg.name)));
    return map;
  }
  // The key an opening call waits under, when the page gave a callback.
  std::wstring OptionalText(int index) const {
    return args.GetSize() > static_cast<std::size_t>(index) ? Wide(index) : std::wstring();
  }
};

void Ignored(const Call& call);

void OpenWindow(const Call& call, const JsMessage<JsParamMapW>& message, bool& mode) {
  JsParamMapW map = call.CallerW();
  SetParam(map, keys::kUrl, call.Wide(pm::QnAppArg("OpenNewWindow", keys::kUrl)));
  SetParam(map, keys::kTimestamp, call.OptionalText(pm::QnAppArg("OpenNewWindow", "TimestampKey")));
  // The flag is set before the message goes, so the browser that the main
  // window creates for it finds it.
  mode = true;
  call.Post(message, std::move(map));
}

struct Row {
  std::string_view name;
  void (*act)(const Call&);
};

// The calls whose relay the table's columns do not say.
constexpr auto kRows = std::to_array<Row>({
    // Nothing to do, and the page waits for nothing.
    {Fn("Tryagain"), [](const Call& c) { Ignored(c); }},
    {Fn("TopMost"),
     [](const Call& c) { c.Post(WM_JS_TOPMOST, 0, c.args.GetBool(pm::QnAppArg("TopMost", "options")) ? 1 : 0); }},
    {Fn("SetWebVersion"),
     [](const Call& c) { c.Post(WM_JS_SETWEBVERSION, c.Narrow(pm::QnAppArg("SetWebVersion", "version"))); }},
    {Fn("Continue"), [](const Call& c) { c.modes.AcceptShownCertificate(c.browser->GetIdentifier()); }},
    {Fn("PreOpenWindow"),
     [](const Call& c) { c.modes.preOpenWindow = c.args.GetBool(pm::QnAppArg("PreOpenWindow", "bPop")); }},
    {Fn("PrintNoView"),
     [](const Call& c) {
       c.modes.printNoView = true;
       c.Post(WM_JS_PRINTNOVIEW, c.Narrow(pm::QnAppArg("PrintNoView", "url")));
     }},
    {Fn("PrintPreView"),
     [](const Call& c) {
       c.modes.preOpenWindow = true;
       c.Post(WM_JS_PRINTPREVIEW, c.Narrow(pm::QnAppArg("PrintPreView", "url")));
     }},
    // The calling tab's page is rendered from the hidden popup it opened.
    {Fn("Print"), [](const Call& c) { c.printing.RequestPdf(c.browser); }},
    {Fn("_PrintPreView"), [](const Call& c) { c.printing.RequestPdf(c.browser); }},
    {Fn("_PrintNoView"), [](const Call& c) { c.printing.StartNoViewPrinter(); }},
    {Fn("OpenIEUrl"), [](const Call& c) { c.Post(WM_JS_OPENIEURL, c.Narrow(pm::QnAppArg("OpenIEUrl", "url"))); }},
    {Fn("OpenSystemBrowser"),
     [](const Call& c) { c.Post(WM_JS_OPENSYSTEMBROWSER, c.Narrow(pm::QnAppArg("OpenSystemBrowser", "url"))); }},
    {Fn("OpenUkeyMgr"),
     [](const Call& c) { c.Post(WM_JS_OPENUKEYMGR, c.Narrow(pm::QnAppArg("OpenUkeyMgr", "uktype"))); }},
    {Fn("DisableIME"), [](const Call& c) { c.window.SetInputMethodEnabled(false); }},
    {Fn("EnableIME"), [](const Call& c) { c.window.SetInputMethodEnabled(true); }},
    {Fn("PreViewFile"),
     [](const Call& c) { c.modes.previewFile = c.args.GetBool(pm::QnAppArg("PreViewFile", "bPre")); }},
    {Fn("ShowMainPage"),
     [](const Call& c) {
       WriteLog(L"FunctionName call:", L"ShowMainPage");
       c.Send(WM_JS_SHOWMAINPAGE);
     }},
    {Fn("ChangeLanguage"),
     [](const Call& c) {
       const int language = c.args.GetInt(pm::QnAppArg("ChangeLanguage", "iLangType"));
       c.Post(WM_JS_CHANGELANGUAGE, static_cast<win32::WPARAM>(language));
     }},
    {Fn("GetLocalDriverVersion"),
     [](const Call& c) {
       JsParamMapW map = c.CallerW();
       SetParam(map, keys::kName, c.Wide(0));
       SetParam(map, keys::kDriverPath, c.Wide(pm::QnAppArg("GetLocalDriverVersion", keys::kDriverPath)));
       SetParam(map, keys::kDriverValue, c.Wide(pm::QnAppArg("GetLocalDriverVersion", keys::kDriverValue)));
       SetParam(map, keys::kTimestamp, c.OptionalText(pm::QnAppArg("GetLocalDriverVersion", "TimestampKey")));
       c.Post(WM_JS_GETLOCALDRIVERVERSION, std::move(map));
     }},
    {Fn("OpenNewWindow"),
     [](const Call& c) { OpenWindow(c, WM_JS_OPENNEWWINDOW, c.modes.openNewWindow); }},
    {Fn("OpenNewWindowTab"),
     [](const Call& c) { OpenWindow(c, WM_JS_OPENNEWWINDOWTAB, c.modes.openNewWindowTab); }},
    {Fn("SetNopCallback"),
     [](const Call& c) {
       c.Send(WM_JS_NOP, static_cast<win32::WPARAM>(c.args.GetInt(pm::QnAppArg("SetNopCallback", "timeout"))));
     }},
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
       SetParam(map, keys::kZoomMultiple, text);
       c.Post(WM_JS_ZOOMBROWSER, std::move(map));
     }},
    {Fn("PrintTemplate"),
     [](const Call& c) {
       if (c.args.GetSize() <= static_cast<std::size_t>(pm::QnAppArg("PrintTemplate", "browserId"))) return;
       JsParamMapW map = c.CallerW();
       SetParam(map, keys::kTemplateData, c.Wide(pm::QnAppArg("PrintTemplate", "options")));
       SetParam(map, keys::kTemplateTimestamp, c.Wide(pm::QnAppArg("PrintTemplate", "TimestampKey")));
       // The caller's identifier is the one the browser side knows, not the
       // number the page's message carries.
       c.Post(WM_JS_PRINTTEMPLATE, std::move(map), static_cast<win32::WPARAM>(c.browser->GetIdentifier()));
     }},
    {Fn("CallKeyBoardShortcutsKey"),
     [](const Call& c) {
       JsParamMapA map;
       SetParam(map, keys::kShortcutsKey, c.Narrow(pm::QnAppArg("CallKeyBoardShortcutsKey", "strKey")));
       c.Post(WM_JS_CALLKEYBOARDSHORTCUTSKEY, std::move(map));
     }},
    {Fn("AntiPrintScreen"),
     [](const Call& c) {
       JsParamMapA map = c.AnsweredA();
       SetParam(map, keys::kAntiPrintScreen, c.args.GetBool(pm::QnAppArg("AntiPrintScreen", "bAnti")) ? "TRUE" : "FALSE");
       c.Post(WM_JS_ANTIPRINTSCREEN, std::move(map));
     }},
    {Fn("GetUkeyConnectCSPname"), [](const Call& c) { c.Post(WM_JS_GETUKEYCONNECTCSPNAME, c.AnsweredA()); }},
    {Fn("GetUkeyConnectCN"), [](const Call& c) { c.Post(WM_JS_GETUKEYCONNECTCN, c.AnsweredA()); }},
    {Fn("GetUkeyStatus"),
     [](const Call& c) {
       WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived", L"strFunctionName == _T(GetUkeyStatus)");
       c.Post(WM_JS_GETUKEYSTATUS, c.AnsweredW());
     }},
    {Fn("GetPCImgStatus"),
     [](const Call& c) {
       WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived", L"strFunctionName == _T(GetPCImgStatus)");
       c.Post(WM_JS_GETPCIMGSTATUS, c.AnsweredW());
     }},
});

// Every sent function is relayed by exactly one of: its row above, or the
// relay column of its table row.
consteval bool EverySentFunctionIsRelayedOnce() {
  for (const pm::CallLayout& layout : pm::kQnAppLayouts) {
    if (!pm::IsSent(layout.forwarding)) continue;
    int ways = layout.relay.payload == pm::RelayPayload::kOwnRow ? 0 : 1;
    for (const Row& row : kRows) ways += row.name == layout.function ? 1 : 0;
    if (ways != 1) return false;
  }
  return true;
}
static_assert(EverySentFunctionIsRelayedOnce(), "a forwarded QnApp function without its one relay");

// A call relayed by its table row's columns: the message alone, or the map of
// its layout's arguments, with the caller and the function's name when a
// callback waits under that name.
void RelayByTable(const Call& call, const pm::CallLayout& layout) {
  const win32::HWND window = call.window.GetMainWindowHandle();
  // The column was made from the message itself (RelayAs), which checked
  // its payload type: the typed message is whole again here.
  if (layout.relay.payload == pm::RelayPayload::kNumbers) {
    PostJsMessage(window, JsMessage<JsNumbers>{layout.relay.id});
    return;
  }
  JsParamMapW map = call.ByLayout(layout);
  if (layout.forwarding == pm::Forwarding::kForwardedWithCallback) {
    map.merge(call.CallerW());
    SetParam(map, keys::kFunctionName, call.Wide(0));
  }
  PostJsMessage(window, JsMessage<JsParamMapW>{layout.relay.id}, std::make_unique<JsParamMapW>(std::move(map)));
}

void Ignored(const Call& call) {
  WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived", L"ignored: " + LogText(call.Name()));
}

// The calls that act on the main window itself: show, hide, close, minimise,
// maximise or raise it, or reload the page it shows. A page loaded only to
// be printed is often the page the user has open (a preview of "this page"),
// and runs the same start-up script: its "show me" or "reload" would reach
// the window of the page the user is typing into.
constexpr auto kMainWindowCalls = std::to_array<std::string_view>({
    Fn("ShowMainPage"),
    Fn("Exit"),
    Fn("ClearAndExit"),
    Fn("Minimize"),
    Fn("MaxOrRestore"),
    Fn("TopMost"),
    Fn("Fresh"),
    Fn("ReloadIgnoreCache"),
});

void RelayQnAppCall(const Call& call) {
  const std::string function = call.Name();
  if (call.modes.LoadedToBePrinted(call.browser->GetIdentifier()) &&
      std::find(kMainWindowCalls.begin(), kMainWindowCalls.end(), function) != kMainWindowCalls.end()) {
    WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived",
             L"ignored from a page loaded to be printed: " + LogText(function));
    return;
  }
  for (const Row& row : kRows) {
    if (row.name == function) return row.act(call);
  }
  const pm::CallLayout* layout = pm::FindSentLayout(pm::kQnAppLayouts, function);
  if (layout && layout->relay.payload != pm::RelayPayload::kOwnRow) return RelayByTable(call, *layout);
  Ignored(call);
}

void RelaySigningCall(const Call& call) {
  std::optional<SigningCall> signing = ReadSigningCall(call.browser, call.args);
  if (!signing) {
    WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived", L"ignored: " + LogText(call.Name()));
    return;
  }
  call.Post(WM_JS_ISIGN, SigningJobParams(*signing), static_cast<win32::WPARAM>(signing->operation));
}

}  // namespace

std::optional<SigningCall> ReadSigningCall(const CefRefPtr<CefBrowser>& browser, const CefListValue& args) {
  const std::optional<ISignOperation> operation = pm::ISignOperationOf(args.GetStringUtf8(0));
  if (!operation) return std::nullopt;
  const pm::CallLayout& layout = *pm::ISignLayoutOf(*operation);
  SigningCall call{*operation, browser->GetIdentifier(), browser->GetPageNumber(), {}};
  for (const pm::MessageArg& arg : layout.args) {
    SetParam(call.params, arg.name,
             args.GetString(static_cast<std::size_t>(pm::ArgIndex(layout, arg.name))).ToString());
  }
  return call;
}

JsParamMapW SigningJobParams(const SigningCall& call) {
  JsParamMapW params;
  const std::string id = std::to_string(call.callerBrowserId);
  SetParam(params, keys::kCallerBrowser, std::wstring(id.begin(), id.end()));
  const std::string page = std::to_string(call.callerPage);
  SetParam(params, keys::kCallerPage, std::wstring(page.begin(), page.end()));
  for (const auto& [name, text] : call.params) SetParam(params, name, win32::Utf8ToWideLossy(text));
  return params;
}

std::optional<EnrollmentCall> ReadEnrollmentCall(const CefListValue& args) {
  EnrollmentCall call{args.GetStringUtf8(0), {}};
  const pm::CallLayout* layout = pm::FindSentLayout(pm::kCFCALayouts, call.function);
  if (!layout) return std::nullopt;
  for (const pm::MessageArg& arg : layout->args) {
    const auto index = static_cast<std::size_t>(pm::ArgIndex(*layout, arg.name));
    if (arg.type == pm::ArgType::kInt && args.GetType(index) == VTYPE_INT) {
      SetParam(call.params, arg.name, std::to_string(args.GetInt(index)));
    } else if (arg.type == pm::ArgType::kString && args.GetType(index) == VTYPE_STRING) {
      SetParam(call.params, arg.name, args.GetStringUtf8(index));
    } else {
      return std::nullopt;
    }
  }
  return call;
}

bool CPageCallRelay::Relay(IMainWindow& mainWindow, CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName().ToString();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  const Call call{mainWindow, m_modes, m_printing, browser, *args};
  if (name == pm::kFromRender) {
    RelayQnAppCall(call);
    return true;
  }
  if (name == pm::kFromRenderISign) RelaySigningCall(call);
  return false;
}
