#pragma once
// The vocabulary of the process messages between the render side (script
// objects) and the browser side (main window and its services). Both halves
// include this header and nothing else to agree on names, action words and
// argument layouts: a name or an index is never written out on either side.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "protocol/page_call_keys.h"

namespace process_messages {

// Message names.
inline constexpr std::string_view kFromRender = "msg_from_render";
inline constexpr std::string_view kFromRenderISign = "msg_from_render_isign";
inline constexpr std::string_view kFromBrowser = "msg_from_browser";
inline constexpr std::string_view kFromBrowserISign = "msg_from_browser_isign";
inline constexpr std::string_view kFromBrowserQnApp = "msg_from_browser_qnapp";

// Action words: argument 0 of each downward message.
inline constexpr std::string_view kExecuteNopCallback = "ExecuteNopCallback";
inline constexpr std::string_view kExecuteISignCallback = "ExecuteISignCallback";
inline constexpr std::string_view kExecuteQnAppCallback = "ExecuteQnAppCallback";

// The mark a ZoomBrowser call without a callback carries, so that the
// browser zooms at once instead of answering.
inline constexpr std::string_view kNoCallbackMark = "NoCallBake";

enum class Direction { kRendererToBrowser, kBrowserToRenderer };

struct MessageKind {
  std::string_view name;
  Direction direction;
  std::string_view actionWord;  // downward only; empty for upward messages
  bool hasReply;                // an upward message that may be answered downward
};

// The five messages; downward ones in the order a renderer tests them.
inline constexpr std::array<MessageKind, 5> kMessages = {{
    {kFromRender, Direction::kRendererToBrowser, {}, true},
    {kFromRenderISign, Direction::kRendererToBrowser, {}, true},
    {kFromBrowser, Direction::kBrowserToRenderer, kExecuteNopCallback, false},
    {kFromBrowserISign, Direction::kBrowserToRenderer, kExecuteISignCallback, false},
    {kFromBrowserQnApp, Direction::kBrowserToRenderer, kExecuteQnAppCallback, false},
}};

// Layout of the two reply messages ("msg_from_browser_isign" and
// "msg_from_browser_qnapp"). The key is the CallbackKey, which for a signing
// reply is the signing function's name. All five are strings.
namespace reply {
inline constexpr int kAction = 0;
inline constexpr int kKey = 1;
inline constexpr int kRetval = 2;
inline constexpr int kErrorcode = 3;
inline constexpr int kErrormsg = 4;
inline constexpr int kCount = 5;
}  // namespace reply

// Which executor a downward message reaches. The name is tested first, then
// the action word of that name; both as whole, case-sensitive strings. A
// missing argument reads as the empty text.
enum class DownwardRoute { kNone, kNopCallback, kISignCallback, kQnAppCallback };
DownwardRoute RouteDownwardMessage(std::string_view name, std::string_view action);

// Every upward message ends with one more argument after its layout's: an
// int, the identifier of the browser whose page made the call. The browser
// side hands it on with the job so that the reply goes to that browser's
// page, not to whichever tab is selected when the answer is ready.
constexpr std::size_t CallerBrowserIndex(std::size_t argumentCount) {
  return argumentCount == 0 ? 0 : argumentCount - 1;
}

// Upward argument layouts. Argument 0 is always the function name; the
// entries below describe arguments 1, 2, ... in order.
enum class ArgType { kString, kInt, kBool, kDouble };

enum class ArgSource {
  kArgument,       // the value of the page's parameter `parameter`
  kMember,         // member `name` of the page's parameter `parameter` (a
                   // JSON object text or an object), inside `within` if set;
                   // the empty text when missing
  kTimestampKey,   // the CallbackKey made for this call
  kBrowserId,      // the identifier of the calling page's browser
  kMark,           // kNoCallbackMark
};

// When an argument is in the message.
enum class Presence { kAlways, kWithCallback, kWithoutCallback };

struct MessageArg {
  std::string_view name;  // unique within its layout
  ArgType type = ArgType::kString;
  ArgSource source = ArgSource::kArgument;
  std::string_view parameter = {};
  std::string_view within = {};
  Presence presence = Presence::kAlways;
};

// Under which CallbackKey a call waits for its reply.
enum class KeyKind {
  kNoReply,
  kByName,       // the function's own name; a second call replaces the first
  kByTimestamp,  // a fresh TimestampKey per call
};

// What the render side does with a call of the function.
enum class Forwarding {
  kLocal,                  // answers it in the web process; nothing is sent
  kForwarded,              // sends it; the page waits for nothing
  kForwardedWithCallback,  // sends it and keeps the page's callback for the reply
};

// Whether the page's thread waits after sending, so that the browser side has
// acted on the call before the page's next step reaches it.
enum class AfterSending { kReturn, kHoldPage };

struct CallLayout {
  std::string_view function;
  Forwarding forwarding;
  KeyKind key = KeyKind::kNoReply;
  std::span<const MessageArg> args = {};
  bool onlyWithCallback = false;  // without a callback nothing is sent
  AfterSending after = AfterSending::kReturn;
};

namespace layout_detail {
using enum ArgType;
using enum ArgSource;
using enum Presence;
inline constexpr std::array<MessageArg, 0> kNoArgs{};
inline constexpr std::array<MessageArg, 1> kTimeout{{{"timeout", kInt, kArgument, "timeout"}}};
inline constexpr std::array<MessageArg, 1> kLanguage{{{"iLangType", kInt, kArgument, "iLangType"}}};
inline constexpr std::array<MessageArg, 1> kPop{{{"bPop", kBool, kArgument, "bPop"}}};
inline constexpr std::array<MessageArg, 1> kPre{{{"bPre", kBool, kArgument, "bPre"}}};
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
}  // namespace layout_detail

// Every QnApp function with something behind it: answered in the web
// process, or sent as "msg_from_render" by its layout. AntiPrintScreen,
// GetUKeySN and ExecuteFunctionApp are declared to pages and have nothing
// behind them.
inline constexpr auto kQnAppLayouts = [] {
  using namespace layout_detail;
  using enum Forwarding;
  using enum KeyKind;
  constexpr AfterSending kHold = AfterSending::kHoldPage;
  return std::array<CallLayout, 51>{{
      {"Exit", kForwarded},
      {"Minimize", kForwarded},
      {"Fresh", kForwarded},
      {"Update", kForwarded},
      {"Continue", kForwarded},
      {"MaxOrRestore", kForwarded},
      {"RepairTool", kForwarded},
      {"Print", kForwarded},
      {"_PrintNoView", kForwarded},
      {"ClearCacheBeforeExit", kForwarded},
      {"ReloadIgnoreCache", kForwarded},
      {"About", kForwarded},
      {"ClearAndExit", kForwarded},
      {"DisableIME", kForwarded},
      {"EnableIME", kForwarded},
      {"Tryagain", kForwarded},
      {"ShowMainPage", kForwarded},
      {"_PrintPreView", kForwarded},
      {"TestDmp", kForwarded},
      // The nop callback is kept apart from the keyed callbacks.
      {"SetNopCallback", kForwardedWithCallback, kNoReply, kTimeout},
      {"ChangeLanguage", kForwarded, kNoReply, kLanguage},
      {"PreOpenWindow", kForwarded, kNoReply, kPop, false, kHold},
      {"PreViewFile", kForwarded, kNoReply, kPre, false, kHold},
      {"TopMost", kForwarded, kNoReply, kTopMost, false, kHold},
      {"PrintNoView", kForwarded, kNoReply, kUrl},
      {"PrintPreView", kForwarded, kNoReply, kUrl},
      {"OpenSystemBrowser", kForwarded, kNoReply, kUrl},
      {"OpenIEUrl", kForwarded, kNoReply, kUrl},
      {"OpenUkeyMgr", kForwarded, kNoReply, kUkeyType},
      {"SetWebVersion", kForwarded, kNoReply, kVersion},
      {"CallKeyBoardShortcutsKey", kForwarded, kNoReply, kKeyText},
      {"PrintPwd", kForwarded, kNoReply, kPrintPwd},
      {"PrintFile", kForwarded, kNoReply, kPrintFile},
      {"PrintFileWithPost", kForwarded, kNoReply, kPrintFileWithPost},
      {"GetUkeyConnectCSPname", kForwardedWithCallback, kByName},
      {"GetUkeyConnectCN", kForwardedWithCallback, kByName},
      {"GetLocalAdapterInfo", kForwardedWithCallback, kByName},
      {"GetUkeyStatus", kForwardedWithCallback, kByName},
      {"GetPCImgStatus", kForwardedWithCallback, kByName},
      // Without a callback ZoomBrowser is sent all the same, and the browser
      // side zooms at once.
      {"ZoomBrowser", kForwardedWithCallback, kByName, kZoom},
      {"PrintTemplate", kForwardedWithCallback, kByTimestamp, kPrintTemplate},
      {"OpenNewWindow", kForwardedWithCallback, kByTimestamp, kOpenWindow},
      {"OpenNewWindowTab", kForwardedWithCallback, kByTimestamp, kOpenWindow},
      // Without a callback the web process reads the value itself.
      {"GetLocalDriverVersion", kForwardedWithCallback, kByTimestamp, kDriverVersion, true},
      {"GetVersion", kLocal},
      {"GetURLProtocolInfo", kLocal},
      {"GetOSVersion", kLocal},
      {"GetClientSN", kLocal},
      {"ClearPINCodeCache", kLocal},
      {"HMAC", kLocal},
      {"initutil", kLocal},
  }};
}();

// Every VuzIdez function; each is sent as "msg_from_render_isign" only when
// the call has a callback, which waits under the function's name.
inline constexpr auto kISignLayouts = [] {
  using namespace layout_detail;
  using enum Forwarding;
  using enum KeyKind;
  return std::array<CallLayout, 7>{{
      {"getCertList", kForwardedWithCallback, kByName, kGetCertList, true},
      {"selectCert", kForwardedWithCallback, kByName, kSelectCert, true},
      {"getSignCertInfo", kForwardedWithCallback, kByName, kNoArgs, true},
      {"getSignCert", kForwardedWithCallback, kByName, kNoArgs, true},
      {"sign", kForwardedWithCallback, kByName, kSign, true},
      {"createX509ReqData", kForwardedWithCallback, kByName, kCreateX509ReqData, true},
      {"importCertData", kForwardedWithCallback, kByName, kImportCertData, true},
  }};
}();

// The row of one function; nullptr when the table has none.
constexpr const CallLayout* FindLayout(std::span<const CallLayout> layouts,
                                       std::string_view function) {
  for (const CallLayout& layout : layouts) {
    if (layout.function == function) return &layout;
  }
  return nullptr;
}

// The layout of a function that is sent; nullptr for one answered locally or
// missing from the table.
constexpr const CallLayout* FindSentLayout(std::span<const CallLayout> layouts,
                                           std::string_view function) {
  const CallLayout* layout = FindLayout(layouts, function);
  return layout && layout->forwarding != Forwarding::kLocal ? layout : nullptr;
}

// The message index of argument `name` of `layout`, counting the function
// name as 0; -1 when the layout has no such argument.
constexpr int ArgIndex(const CallLayout& layout, std::string_view name) {
  for (std::size_t i = 0; i < layout.args.size(); ++i) {
    if (layout.args[i].name == name) return static_cast<int>(i) + 1;
  }
  return -1;
}

// The same, checked while compiling: a function or an argument that the
// tables do not have is a build error, not a wrong index at run time.
consteval int LayoutArg(std::span<const CallLayout> layouts, std::string_view function,
                        std::string_view name) {
  for (const CallLayout& layout : layouts) {
    if (layout.function == function && ArgIndex(layout, name) > 0) return ArgIndex(layout, name);
  }
  throw "no such argument in the layouts";
}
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
    if (layout.function == name && layout.forwarding != Forwarding::kLocal) return name;
  }
  throw "not a forwarded QnApp function of the table";
}
consteval int QnAppArg(std::string_view function, std::string_view name) {
  return LayoutArg(kQnAppLayouts, function, name);
}
consteval int ISignArg(std::string_view function, std::string_view name) {
  return LayoutArg(kISignLayouts, function, name);
}

}  // namespace process_messages
