#pragma once
// The vocabulary table of the page calls: every function of the page objects
// with its row (what the render side does, the reply key, the argument
// layout of its process message, the script text's parameters), and the main
// window's messages that page calls become, each with its payload type.
// Adding a page function forwarded to the main window is a row here (with its
// message, when it needs a new one), its handler row in the main window and
// its test; the render side and the relay follow the row's columns.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "protocol/js_messages.h"
#include "protocol/page_call_keys.h"
#include "protocol/process_messages.h"

// -- The main window's messages of page calls ---------------------------------

inline constexpr JsMessage<JsNumbers> WM_JS_CLOSE{win32::WM_APP + 8};
inline constexpr JsMessage<JsNumbers> WM_JS_MINIMIZE{win32::WM_APP + 9};
inline constexpr JsMessage<JsNumbers> WM_JS_UPDATE{win32::WM_APP + 10};
inline constexpr JsMessage<JsNumbers> WM_JS_SHOWMAINPAGE{win32::WM_APP + 11};
inline constexpr JsMessage<JsNumbers> WM_JS_MAXORRESTORE{win32::WM_APP + 12};
inline constexpr JsMessage<JsNumbers> WM_JS_REPAIRTOOL{win32::WM_APP + 13};
inline constexpr JsMessage<std::string> WM_JS_OPENIEURL{win32::WM_APP + 14};
inline constexpr JsMessage<JsNumbers> WM_JS_CLEARCACHEBEFOREEXIT{win32::WM_APP + 16};
inline constexpr JsMessage<JsNumbers> WM_JS_RELOADIGNORECACHE{win32::WM_APP + 17};
inline constexpr JsMessage<JsNumbers> WM_JS_ABOUT{win32::WM_APP + 20};
inline constexpr JsMessage<JsNumbers> WM_JS_CLEARANDEXIT{win32::WM_APP + 21};
inline constexpr JsMessage<JsNumbers> WM_JS_FRESH{win32::WM_APP + 22};
inline constexpr JsMessage<JsNumbers> WM_JS_TOPMOST{win32::WM_APP + 28};  // lParam: 1 on top, 0 not
inline constexpr JsMessage<std::string> WM_JS_OPENUKEYMGR{win32::WM_APP + 30};
inline constexpr JsMessage<std::string> WM_JS_SETWEBVERSION{win32::WM_APP + 31};
inline constexpr JsMessage<JsNumbers> WM_JS_CHANGELANGUAGE{win32::WM_APP + 33};  // wParam: the language
inline constexpr JsMessage<JsParamMapW> WM_JS_OPENNEWWINDOW{win32::WM_APP + 35};
inline constexpr JsMessage<JsNumbers> WM_JS_NOP{win32::WM_APP + 36};  // wParam: the idle limit in seconds
inline constexpr JsMessage<std::string> WM_JS_PRINTNOVIEW{win32::WM_APP + 37};
inline constexpr JsMessage<JsParamMapW> WM_JS_PRINTPWD{win32::WM_APP + 38};
inline constexpr JsMessage<JsParamMapW> WM_JS_PRINTFILE{win32::WM_APP + 39};
inline constexpr JsMessage<JsParamMapW> WM_JS_ISIGN{win32::WM_APP + 40};  // wParam: the ISignOperation
inline constexpr JsMessage<std::string> WM_JS_PRINTPREVIEW{win32::WM_APP + 41};
inline constexpr JsMessage<JsParamMapW> WM_JS_GETLOCALADAPTERINFO{win32::WM_APP + 43};
inline constexpr JsMessage<JsParamMapW> WM_JS_OPENNEWWINDOWTAB{win32::WM_APP + 44};
inline constexpr JsMessage<JsParamMapW> WM_JS_PRINTFILEWITHPOST{win32::WM_APP + 45};
inline constexpr JsMessage<JsParamMapW> WM_JS_GETUKEYSTATUS{win32::WM_APP + 46};
inline constexpr JsMessage<JsParamMapW> WM_JS_GETPCIMGSTATUS{win32::WM_APP + 48};
inline constexpr JsMessage<JsNumbers> WM_JS_TESTDMP{win32::WM_APP + 54};
inline constexpr JsMessage<JsParamMapA> WM_JS_ZOOMBROWSER{win32::WM_APP + 55};
inline constexpr JsMessage<JsParamMapW> WM_JS_GETLOCALDRIVERVERSION{win32::WM_APP + 56};
inline constexpr JsMessage<JsParamMapA> WM_JS_GETUKEYCONNECTCSPNAME{win32::WM_APP + 57};
inline constexpr JsMessage<JsParamMapA> WM_JS_GETUKEYCONNECTCN{win32::WM_APP + 58};
inline constexpr JsMessage<JsParamMapW> WM_JS_PRINTTEMPLATE{win32::WM_APP + 59};  // wParam: the calling browser
inline constexpr JsMessage<JsParamMapA> WM_JS_CALLKEYBOARDSHORTCUTSKEY{win32::WM_APP + 63};
inline constexpr JsMessage<JsParamMapA> WM_JS_ANTIPRINTSCREEN{win32::WM_APP + 64};
inline constexpr JsMessage<std::string> WM_JS_OPENSYSTEMBROWSER{win32::WM_APP + 65};

// The signing operations of WM_JS_ISIGN (its wParam).
enum ISignOperation : int {
  ISIGN_OP_GET_CERT_LIST = 1,
  ISIGN_OP_SELECT_CERT = 2,
  ISIGN_OP_GET_SIGN_CERT_INFO = 3,
  ISIGN_OP_GET_SIGN_CERT = 4,
  ISIGN_OP_SIGN = 5,
  ISIGN_OP_CREATE_X509_REQ_DATA = 6,
  ISIGN_OP_IMPORT_CERT_DATA = 7,
};

// The messages of this file; with the window messages, no two share a number.
inline constexpr std::array kPageJsMessages = {
    InfoOf(WM_JS_CLOSE),
    InfoOf(WM_JS_MINIMIZE),
    InfoOf(WM_JS_UPDATE),
    InfoOf(WM_JS_SHOWMAINPAGE),
    InfoOf(WM_JS_MAXORRESTORE),
    InfoOf(WM_JS_REPAIRTOOL),
    InfoOf(WM_JS_OPENIEURL),
    InfoOf(WM_JS_CLEARCACHEBEFOREEXIT),
    InfoOf(WM_JS_RELOADIGNORECACHE),
    InfoOf(WM_JS_ABOUT),
    InfoOf(WM_JS_CLEARANDEXIT),
    InfoOf(WM_JS_FRESH),
    InfoOf(WM_JS_TOPMOST),
    InfoOf(WM_JS_OPENUKEYMGR),
    InfoOf(WM_JS_SETWEBVERSION),
    InfoOf(WM_JS_CHANGELANGUAGE),
    InfoOf(WM_JS_OPENNEWWINDOW),
    InfoOf(WM_JS_NOP),
    InfoOf(WM_JS_PRINTNOVIEW),
    InfoOf(WM_JS_PRINTPWD),
    InfoOf(WM_JS_PRINTFILE),
    InfoOf(WM_JS_ISIGN),
    InfoOf(WM_JS_PRINTPREVIEW),
    InfoOf(WM_JS_GETLOCALADAPTERINFO),
    InfoOf(WM_JS_OPENNEWWINDOWTAB),
    InfoOf(WM_JS_PRINTFILEWITHPOST),
    InfoOf(WM_JS_GETUKEYSTATUS),
    InfoOf(WM_JS_GETPCIMGSTATUS),
    InfoOf(WM_JS_TESTDMP),
    InfoOf(WM_JS_ZOOMBROWSER),
    InfoOf(WM_JS_GETLOCALDRIVERVERSION),
    InfoOf(WM_JS_GETUKEYCONNECTCSPNAME),
    InfoOf(WM_JS_GETUKEYCONNECTCN),
    InfoOf(WM_JS_PRINTTEMPLATE),
    InfoOf(WM_JS_CALLKEYBOARDSHORTCUTSKEY),
    InfoOf(WM_JS_ANTIPRINTSCREEN),
    InfoOf(WM_JS_OPENSYSTEMBROWSER),
};

// Every message of the main window, with its payload.
inline constexpr auto kJsMessages = [] {
  std::array<JsMessageInfo, kWindowJsMessages.size() + kPageJsMessages.size()> all{};
  std::size_t n = 0;
  for (const JsMessageInfo& info : kWindowJsMessages) all[n++] = info;
  for (const JsMessageInfo& info : kPageJsMessages) all[n++] = info;
  return all;
}();

consteval bool JsMessageIdsAreUnique() {
  for (std::size_t i = 0; i < kJsMessages.size(); ++i) {
    for (std::size_t j = i + 1; j < kJsMessages.size(); ++j) {
      if (kJsMessages[i].id == kJsMessages[j].id) return false;
    }
  }
  return true;
}
static_assert(JsMessageIdsAreUnique(), "two WM_JS_ messages share a number");

// The payload of message `id`; nothing for a number that is no WM_JS_ message.
constexpr std::optional<JsPayloadKind> JsPayloadKindOf(win32::UINT id) {
  for (const JsMessageInfo& info : kJsMessages) {
    if (info.id == id) return info.payload;
  }
  return std::nullopt;
}

namespace process_messages {

// The relay column of a row: the message and the payload it declares; only
// the payloads the relay can make from a row are accepted.
template <class Payload>
consteval RelayMessage RelayAs(const JsMessage<Payload>& message) {
  if constexpr (std::is_same_v<Payload, JsNumbers>) {
    return {message.id, RelayPayload::kNumbers};
  } else {
    static_assert(std::is_same_v<Payload, JsParamMapW>, "a row relays only to a numbers or a wide-map message");
    return {message.id, RelayPayload::kParamMapW};
  }
}

// -- Argument layouts -----------------------------------------------------------

namespace layout_detail {
using enum ArgType;
using enum ArgSource;
using enum Presence;
inline constexpr std::array<MessageArg, 0> kNoArgs{};
inline constexpr std::array<MessageArg, 1> kTimeout{{{"timeout", kInt, kArgument, "timeout"}}};
inline constexpr std::array<MessageArg, 1> kLanguage{{{"iLangType", kInt, kArgument, "iLangType"}}};
inline constexpr std::array<MessageArg, 1> kPop{{{"bPop", kBool, kArgument, "bPop"}}};
inline constexpr std::array<MessageArg, 1> kPre{{{"bPre", kBool, kArgument, "bPre"}}};
inline constexpr std::array<MessageArg, 1> kAnti{{{"bAnti", kBool, kArgument, "bAnti"}}};
inline constexpr std::array<MessageArg, 1> kTopMost{{{"options", kBool, kArgument, "options"}}};
inline constexpr std::array<MessageArg, 1> kUrl{{{page_call_keys::kUrl, kString, kArgument, "url"}}};
inline constexpr std::array<MessageArg, 1> kUkeyType{{{"uktype", kString, kArgument, "uktype"}}};
inline constexpr std::array<MessageArg, 1> kVersion{{{"version", kString, kArgument, "version"}}};
inline constexpr std::array<MessageArg, 1> kKeyText{{{"strKey", kString, kArgument, "strKey"}}};
inline constexpr std::array<MessageArg, 6> kPrintPwd{{
    {"userNumber", kString, kMember, "info"},
    {"loginName", kString, kMember, "info"},
    {"userName", kString, kMember, "info"},
    {"title", kString, kMember, "info"},
    {"password", kString, kMember, "info"},
    {"makeDate", kString, kMember, "info"},
}};
inline constexpr std::array<MessageArg, 3> kPrintFile{{
    {"url", kString, kMember, "info"},
    {"fileType", kString, kMember, "info"},
    {"timeout", kString, kMember, "info"},
}};
inline constexpr std::array<MessageArg, 4> kPrintFileWithPost{{
    {"reqJson", kString, kMember, "info"},
    {"url", kString, kMember, "info"},
    {"fileType", kString, kMember, "info"},
    {"timeout", kString, kMember, "info"},
}};
inline constexpr std::array<MessageArg, 2> kZoom{{
    {"zoommultiple", kDouble, kArgument, "zoommultiple"},
    {process_messages::kNoCallbackMark, kString, kMark, {}, {}, kWithoutCallback},
}};
inline constexpr std::array<MessageArg, 3> kPrintTemplate{{
    {"options", kString, kArgument, "options"},
    {"TimestampKey", kString, kTimestampKey},
    {"browserId", kInt, kBrowserId},
}};
inline constexpr std::array<MessageArg, 2> kOpenWindow{{
    {page_call_keys::kUrl, kString, kArgument, "url"},
    {"TimestampKey", kString, kTimestampKey, {}, {}, kWithCallback},
}};
inline constexpr std::array<MessageArg, 3> kDriverVersion{{
    {page_call_keys::kDriverPath, kString, kMember, "info"},
    {page_call_keys::kDriverValue, kString, kMember, "info"},
    {"TimestampKey", kString, kTimestampKey},
}};

inline constexpr std::array<MessageArg, 3> kGetCertList{{
    {"type", kString, kArgument, "type"},
    {"csp-name", kString, kMember, "filter"},
    {"csp-container-key-spec", kString, kMember, "filter"},
}};
inline constexpr std::array<MessageArg, 3> kSelectCert{{
    {"subject-dn", kString, kMember, "condition"},
    {"issuer-dn", kString, kMember, "condition"},
    {"serial-number", kString, kMember, "condition"},
}};
inline constexpr std::array<MessageArg, 4> kSign{{
    {"hash", kString, kArgument, "hash"},
    {"type", kString, kArgument, "type"},
    {"format", kString, kArgument, "format"},
    {"data", kString, kArgument, "data"},
}};
// keylength is sent as decimal text when the page passed an int.
inline constexpr std::array<MessageArg, 8> kCreateX509ReqData{{
    {"type", kString, kArgument, "type"},
    {"subtype", kString, kArgument, "subtype"},
    {"keylength", kString, kArgument, "keylength"},
    {"keyspec", kString, kArgument, "keyspec"},
    {"subjectcn", kString, kArgument, "subjectcn"},
    {"csp-name", kString, kMember, "cspinfo"},
    {"csp-container-name", kString, kMember, "cspinfo"},
    {"bSignObjKey", kString, kArgument, "bSignObjKey"},  // "true" or "false"
}};
inline constexpr std::array<MessageArg, 5> kImportCertData{{
    {"signcert", kString, kArgument, "signcert"},
    {"public-key-cert", kString, kMember, "encryptcert"},
    {"symm-cipher", kString, kMember, "encryptcert", "private-data"},
    {"asym-cipher", kString, kMember, "encryptcert", "private-data"},
    {"signObjKey", kString, kArgument, "signObjKey"},
}};
// The enrollment calls carry what the page object made of the page's values
// (lower-cased words, the subType and key-length numbers), never raw values.
inline constexpr std::array<MessageArg, 7> kCreateP10ReqData{{
    {"certtype", kString, kArgument, "certtype"},
    {"digest", kString, kArgument, "digest"},
    {"subtype", kInt, kArgument, "subtype"},
    {"keylength", kInt, kArgument, "keylength"},
    {"cspname", kString, kArgument, "cspname"},
    {"subjectdn", kString, kArgument, "subjectdn"},
    {"signflags", kInt, kArgument, "signflags"},
}};
inline constexpr std::array<MessageArg, 5> kImportSignCert{{
    {"subtype", kInt, kArgument, "subtype"},
    {"signcertdata", kString, kArgument, "signcertdata"},
    {"encryptprivatekey", kString, kArgument, "encryptprivatekey"},
    {"encryptpublickey", kString, kArgument, "encryptpublickey"},
    {"signflags", kInt, kArgument, "signflags"},
}};
}  // namespace layout_detail

// The first rows of QnApp are the functions the bank's front end was written
// against, in the order of its script text; functions added later follow.
inline constexpr std::size_t kFrontEndQnAppFunctions = 54;

// Every function of the page object QnApp, in the order its script text
// declares them: what the render side does with a call (forwarding), under
// which key the page's callback waits, the argument layout of its message,
// and the main window's message the browser side relays it as when the row
// says it all. The script text is built from the name and parameter columns.
inline constexpr auto kQnAppLayouts = [] {
  using namespace layout_detail;
  using enum Forwarding;
  using enum KeyKind;
  constexpr AfterSending kHold = AfterSending::kHoldPage;
  return std::to_array<CallLayout>({
      {.function = "Exit", .forwarding = kForwarded, .relay = RelayAs(WM_JS_CLOSE)},
      {.function = "Minimize", .forwarding = kForwarded, .relay = RelayAs(WM_JS_MINIMIZE)},
      {.function = "Fresh", .forwarding = kForwarded, .relay = RelayAs(WM_JS_FRESH)},
      {.function = "Update", .forwarding = kForwarded, .relay = RelayAs(WM_JS_UPDATE)},
      // Held: the browser side lets the certificate through before the page
      // loads the address again.
      {.function = "Continue", .forwarding = kForwarded, .after = kHold},
      {.function = "MaxOrRestore", .forwarding = kForwarded, .relay = RelayAs(WM_JS_MAXORRESTORE)},
      {.function = "RepairTool", .forwarding = kForwarded, .relay = RelayAs(WM_JS_REPAIRTOOL)},
      {.function = "About", .forwarding = kForwarded, .relay = RelayAs(WM_JS_ABOUT)},
      {.function = "GetVersion", .forwarding = kLocal},
      {.function = "AntiPrintScreen",
       .forwarding = kForwardedWithCallback,
       .key = kByName,
       .args = kAnti,
       .parameters = "bAnti,callback"},
      {.function = "CallKeyBoardShortcutsKey", .forwarding = kForwarded, .args = kKeyText, .parameters = "strKey"},
      {.function = "GetUkeyConnectCSPname",
       .forwarding = kForwardedWithCallback,
       .key = kByName,
       .parameters = "callback"},
      {.function = "GetURLProtocolInfo", .forwarding = kLocal},
      {.function = "GetUkeyConnectCN", .forwarding = kForwardedWithCallback, .key = kByName, .parameters = "callback"},
      {.function = "GetLocalAdapterInfo",
       .forwarding = kForwardedWithCallback,
       .key = kByName,
       .relay = RelayAs(WM_JS_GETLOCALADAPTERINFO),
       .parameters = "callback"},
      // Without a callback it is sent all the same, and the browser side
      // zooms at once.
      {.function = "ZoomBrowser",
       .forwarding = kForwardedWithCallback,
       .key = kByName,
       .args = kZoom,
       .parameters = "zoommultiple,callback"},
      {.function = "GetUkeyStatus", .forwarding = kForwardedWithCallback, .key = kByName, .parameters = "callback"},
      {.function = "GetPCImgStatus", .forwarding = kForwardedWithCallback, .key = kByName, .parameters = "callback"},
      {.function = "GetOSVersion", .forwarding = kLocal},
      {.function = "OpenUkeyMgr", .forwarding = kForwarded, .args = kUkeyType, .parameters = "uktype"},
      {.function = "OpenIEUrl", .forwarding = kForwarded, .args = kUrl, .parameters = "url"},
      {.function = "OpenSystemBrowser", .forwarding = kForwarded, .args = kUrl, .parameters = "url"},
      {.function = "SetWebVersion", .forwarding = kForwarded, .args = kVersion, .parameters = "version"},
      {.function = "Print", .forwarding = kForwarded},
      {.function = "ClearCacheBeforeExit", .forwarding = kForwarded, .relay = RelayAs(WM_JS_CLEARCACHEBEFOREEXIT)},
      {.function = "ReloadIgnoreCache", .forwarding = kForwarded, .relay = RelayAs(WM_JS_RELOADIGNORECACHE)},
      {.function = "ClearAndExit", .forwarding = kForwarded, .relay = RelayAs(WM_JS_CLEARANDEXIT)},
      {.function = "PreOpenWindow", .forwarding = kForwarded, .args = kPop, .after = kHold, .parameters = "bPop"},
      {.function = "PrintPwd",
       .forwarding = kForwarded,
       .args = kPrintPwd,
       .relay = RelayAs(WM_JS_PRINTPWD),
       .parameters = "info"},
      {.function = "PrintFile",
       .forwarding = kForwarded,
       .args = kPrintFile,
       .relay = RelayAs(WM_JS_PRINTFILE),
       .parameters = "info"},
      {.function = "PrintFileWithPost",
       .forwarding = kForwarded,
       .args = kPrintFileWithPost,
       .relay = RelayAs(WM_JS_PRINTFILEWITHPOST),
       .parameters = "info"},
      {.function = "PrintNoView", .forwarding = kForwarded, .args = kUrl, .parameters = "url"},
      {.function = "_PrintNoView", .forwarding = kForwarded},
      {.function = "PrintPreView", .forwarding = kForwarded, .args = kUrl, .parameters = "url"},
      {.function = "_PrintPreView", .forwarding = kForwarded},
      {.function = "HMAC", .forwarding = kLocal, .parameters = "input"},
      {.function = "GetClientSN", .forwarding = kLocal},
      {.function = "DisableIME", .forwarding = kForwarded},
      {.function = "EnableIME", .forwarding = kForwarded},
      {.function = "Tryagain", .forwarding = kForwarded},
      {.function = "TopMost", .forwarding = kForwarded, .args = kTopMost, .after = kHold, .parameters = "options"},
      {.function = "initutil", .forwarding = kLocal, .parameters = "id,options"},
      {.function = "ClearPINCodeCache", .forwarding = kLocal, .parameters = "cspname"},
      {.function = "GetUKeySN", .forwarding = kDeclaredOnly},
      // The front end's copy of this forwarder was indented with tabs.
      {.function = "PrintTemplate",
       .forwarding = kForwardedWithCallback,
       .key = kByTimestamp,
       .args = kPrintTemplate,
       .parameters = "options,callbackFunc",
       .nativeIndent = "\t\t "},
      {.function = "PreViewFile", .forwarding = kForwarded, .args = kPre, .after = kHold, .parameters = "bPre"},
      {.function = "ShowMainPage", .forwarding = kForwarded},
      {.function = "ChangeLanguage", .forwarding = kForwarded, .args = kLanguage, .parameters = "iLangType"},
      {.function = "OpenNewWindow",
       .forwarding = kForwardedWithCallback,
       .key = kByTimestamp,
       .args = kOpenWindow,
       .parameters = "url,callback"},
      {.function = "OpenNewWindowTab",
       .forwarding = kForwardedWithCallback,
       .key = kByTimestamp,
       .args = kOpenWindow,
       .parameters = "url,callback"},
      // The nop callback is kept apart from the keyed callbacks.
      {.function = "SetNopCallback",
       .forwarding = kForwardedWithCallback,
       .args = kTimeout,
       .parameters = "timeout,callback"},
      {.function = "TestDmp", .forwarding = kForwarded, .relay = RelayAs(WM_JS_TESTDMP)},
      {.function = "ExecuteFunctionApp", .forwarding = kDeclaredOnly},
      // Without a callback the web process reads the value itself.
      {.function = "GetLocalDriverVersion",
       .forwarding = kForwardedWithCallback,
       .key = kByTimestamp,
       .args = kDriverVersion,
       .onlyWithCallback = true,
       .parameters = "info,callback"},
  });
}();

// The first rows of VuzIdez are the functions the bank's front end was
// written against, in the order of its script text; functions added later
// follow.
inline constexpr std::size_t kFrontEndISignFunctions = 7;

// Every VuzIdez function, in the order of its script text, which is built
// from the name and parameter columns; the operation codes follow the same
// order. Each is sent as "msg_from_render_isign" only when the call has a
// callback, which waits under the function's name; without one, as
// "msg_from_render_isign_sync". The page types say which of the page's calls
// take either road (the callback, then undefined): any other is refused.
inline constexpr auto kISignLayouts = [] {
  using namespace layout_detail;
  using enum Forwarding;
  using enum KeyKind;
  return std::to_array<CallLayout>({
      {.function = "getCertList",
       .forwarding = kForwardedWithCallback,
       .key = kByName,
       .args = kGetCertList,
       .onlyWithCallback = true,
       .parameters = "type,filter,callback",
       .pageTypes = "SO"},
      {.function = "selectCert",
       .forwarding = kForwardedWithCallback,
       .key = kByName,
       .args = kSelectCert,
       .onlyWithCallback = true,
       .parameters = "condition,callback",
       .pageTypes = "O"},
      {.function = "getSignCertInfo",
       .forwarding = kForwardedWithCallback,
       .key = kByName,
       .onlyWithCallback = true,
       .parameters = "callback"},
      {.function = "getSignCert",
       .forwarding = kForwardedWithCallback,
       .key = kByName,
       .onlyWithCallback = true,
       .parameters = "callback"},
      {.function = "sign",
       .forwarding = kForwardedWithCallback,
       .key = kByName,
       .args = kSign,
       .onlyWithCallback = true,
       .parameters = "hash,type,format,data,callback",
       .pageTypes = "SSSS"},
      {.function = "createX509ReqData",
       .forwarding = kForwardedWithCallback,
       .key = kByName,
       .args = kCreateX509ReqData,
       .onlyWithCallback = true,
       .parameters = "type,subtype,keylength,keyspec,subjectcn,cspinfo,bSignObjKey,callback",
       .pageTypes = "SSNSSOB",
       .lastMayBeLeftOut = true},
      // The one list written with a blank.
      {.function = "importCertData",
       .forwarding = kForwardedWithCallback,
       .key = kByName,
       .args = kImportCertData,
       .onlyWithCallback = true,
       .parameters = "signcert, encryptcert,signObjKey,callback",
       .pageTypes = "SPS",
       .lastMayBeLeftOut = true},
  });
}();

// The signing operation of a VuzIdez function: the operation codes follow
// the order of the table's rows. Nothing for a name that is no signing
// function.
constexpr std::optional<ISignOperation> ISignOperationOf(std::string_view function) {
  for (std::size_t i = 0; i < kISignLayouts.size(); ++i) {
    if (kISignLayouts[i].function == function) return static_cast<ISignOperation>(ISIGN_OP_GET_CERT_LIST + int(i));
  }
  return std::nullopt;
}
// The row of an operation code; nullptr for a code outside the table.
constexpr const CallLayout* ISignLayoutOf(int operation) {
  const int index = operation - ISIGN_OP_GET_CERT_LIST;
  return index >= 0 && index < int(kISignLayouts.size()) ? &kISignLayouts[std::size_t(index)] : nullptr;
}
// Every QniCFCA function, in the order of its script text, which is built
// from the name and parameter columns; each is sent as
// "msg_from_render_cfca_sync" once the page object found its arguments
// usable, and its answer comes back on the channel under the function's
// name.
inline constexpr auto kCFCALayouts = [] {
  using namespace layout_detail;
  using enum Forwarding;
  using enum KeyKind;
  return std::to_array<CallLayout>({
      {.function = "getCSPInfo", .forwarding = kForwarded, .key = kByName},
      {.function = "getAllCertInfo", .forwarding = kForwarded, .key = kByName},
      {.function = "createP10ReqData",
       .forwarding = kForwarded,
       .key = kByName,
       .args = kCreateP10ReqData,
       .parameters = "certtype,digest,subtype,keylength,cspname,subjectdn,signflags"},
      {.function = "importSignCert",
       .forwarding = kForwarded,
       .key = kByName,
       .args = kImportSignCert,
       .parameters = "subtype,signcertdata,encryptprivatekey,encryptpublickey,signflags"},
  });
}();

// The enumerators name the rows of the functions the bank's front end was
// written against; a later function's code is ISignOperationOf its name.
consteval bool ISignOperationsNameTheirRows() {
  constexpr std::pair<ISignOperation, std::string_view> kNamed[] = {
      {ISIGN_OP_GET_CERT_LIST, "getCertList"},
      {ISIGN_OP_SELECT_CERT, "selectCert"},
      {ISIGN_OP_GET_SIGN_CERT_INFO, "getSignCertInfo"},
      {ISIGN_OP_GET_SIGN_CERT, "getSignCert"},
      {ISIGN_OP_SIGN, "sign"},
      {ISIGN_OP_CREATE_X509_REQ_DATA, "createX509ReqData"},
      {ISIGN_OP_IMPORT_CERT_DATA, "importCertData"},
  };
  for (const auto& [operation, function] : kNamed) {
    if (ISignOperationOf(function) != operation || ISignLayoutOf(operation)->function != function) return false;
  }
  return !ISignLayoutOf(ISIGN_OP_GET_CERT_LIST - 1) &&
         !ISignLayoutOf(ISIGN_OP_GET_CERT_LIST + int(kISignLayouts.size()));
}
static_assert(ISignOperationsNameTheirRows(), "an ISignOperation that is not its row's code");
static_assert(kISignLayouts.size() >= kFrontEndISignFunctions);

// Every value a row takes from the page names one of its parameters.
constexpr bool ParametersHoldEveryPageValue(std::span<const CallLayout> layouts) {
  for (const CallLayout& layout : layouts) {
    for (const MessageArg& arg : layout.args) {
      const bool fromPage = arg.source == ArgSource::kArgument || arg.source == ArgSource::kMember;
      if (fromPage && ParameterIndex(layout.parameters, arg.parameter) < 0) return false;
    }
  }
  return true;
}
static_assert(ParametersHoldEveryPageValue(kQnAppLayouts), "a QnApp argument of no parameter");
static_assert(ParametersHoldEveryPageValue(kISignLayouts), "a VuzIdez argument of no parameter");
static_assert(ParametersHoldEveryPageValue(kCFCALayouts), "a QniCFCA argument of no parameter");

// A signing row: sent with its callback kept under its name; its parameters
// end with the callback, each one before it has its page type, an object
// only where members are read, and a parameter left out is one there is.
constexpr bool SigningRowsFitTheirRoads(std::span<const CallLayout> layouts) {
  for (const CallLayout& layout : layouts) {
    const std::size_t count = ParameterCount(layout.parameters);
    if (layout.forwarding != Forwarding::kForwardedWithCallback || layout.key != KeyKind::kByName ||
        !layout.onlyWithCallback || count == 0 || ParameterAt(layout.parameters, count - 1) != "callback" ||
        layout.pageTypes.size() != count - 1 || (layout.lastMayBeLeftOut && layout.pageTypes.empty())) {
      return false;
    }
    for (char type : layout.pageTypes) {
      if (kPageTypes.find(type) == std::string_view::npos) return false;
    }
    for (const MessageArg& arg : layout.args) {
      if (arg.source != ArgSource::kArgument && arg.source != ArgSource::kMember) return false;
      const int index = ParameterIndex(layout.parameters, arg.parameter);
      if (index < 0 || std::size_t(index) >= layout.pageTypes.size()) return false;
      const char type = layout.pageTypes[std::size_t(index)];
      if (arg.source == ArgSource::kMember && type != 'O' && type != 'P') return false;
    }
  }
  return true;
}
static_assert(SigningRowsFitTheirRoads(kISignLayouts),
              "a VuzIdez row whose parameters, page types or arguments disagree");

// The page object hands an enrollment call's values on in the order of its
// parameters, one message argument each.
constexpr bool EnrollmentArgumentsFollowTheParameters(std::span<const CallLayout> layouts) {
  for (const CallLayout& layout : layouts) {
    if (!IsSent(layout.forwarding) || layout.key != KeyKind::kByName) return false;
    if (layout.args.size() != ParameterCount(layout.parameters)) return false;
    for (std::size_t i = 0; i < layout.args.size(); ++i) {
      const MessageArg& arg = layout.args[i];
      if (arg.source != ArgSource::kArgument || arg.parameter != ParameterAt(layout.parameters, i)) return false;
    }
  }
  return true;
}
static_assert(EnrollmentArgumentsFollowTheParameters(kCFCALayouts),
              "a QniCFCA row whose arguments leave its parameters");

// A row relayed by its columns is a sent function; a numbers message takes
// no arguments; a callback waits under the function's name (a call keyed by
// time needs a relay row of its own).
consteval bool RelayColumnsFit() {
  for (const CallLayout& layout : kQnAppLayouts) {
    if (layout.relay.payload == RelayPayload::kOwnRow) continue;
    if (!IsSent(layout.forwarding)) return false;
    if (layout.relay.payload == RelayPayload::kNumbers && (!layout.args.empty() || layout.key != KeyKind::kNoReply)) {
      return false;
    }
    if (layout.forwarding == Forwarding::kForwardedWithCallback && layout.key != KeyKind::kByName) return false;
  }
  return true;
}
static_assert(RelayColumnsFit(), "a relay column that the relay cannot follow");
static_assert(kQnAppLayouts.size() >= kFrontEndQnAppFunctions);

// A QnApp function name, checked while compiling: one the table does not
// have, or one that is never sent when `sent` is asked, is a build error.
// (A loop rather than a pointer test: sanitizer builds reject comparing the
// address of a table entry with null while compiling.)
consteval std::string_view QnAppFunction(std::string_view name) {
  for (const CallLayout& layout : kQnAppLayouts) {
    if (layout.function == name) return name;
  }
  throw "not a QnApp function of the table";
}
consteval std::string_view SentQnAppFunction(std::string_view name) {
  for (const CallLayout& layout : kQnAppLayouts) {
    if (layout.function == name && IsSent(layout.forwarding)) return name;
  }
  throw "not a forwarded QnApp function of the table";
}
consteval int QnAppArg(std::string_view function, std::string_view name) {
  return LayoutArg(kQnAppLayouts, function, name);
}
consteval int ISignArg(std::string_view function, std::string_view name) {
  return LayoutArg(kISignLayouts, function, name);
}
consteval int CFCAArg(std::string_view function, std::string_view name) {
  return LayoutArg(kCFCALayouts, function, name);
}

}  // namespace process_messages
