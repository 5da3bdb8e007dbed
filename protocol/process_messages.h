#pragma once
// The vocabulary of the process messages between the render side (script
// objects) and the browser side (main window and its services): message
// names, action words, the reply's layout, and the shape of a page
// function's row, whose table is protocol/page_functions.h. Both halves
// include these two headers to agree on names, action words and argument
// layouts: a name or an index is never written out on either side.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "protocol/page_call_keys.h"

namespace process_messages {

// Message names.
inline constexpr std::string_view kFromRender = "msg_from_render";
inline constexpr std::string_view kFromRenderISign = "msg_from_render_isign";
// A signing call without a callback: sent on the page's call channel as a call
// with the layout of kFromRenderISign, and answered there at once with the
// layout of kFromBrowserISign while the page's script waits.
inline constexpr std::string_view kFromRenderISignSync = "msg_from_render_isign_sync";
// An enrollment call (QniCFCA has no callbacks): always sent on the page's
// call channel as a call with its layout of kCFCALayouts, its arguments already
// normalised by the page object, and answered there under the same name with
// the reply layout (an empty action word, the function's name as the key).
inline constexpr std::string_view kFromRenderCFCASync = "msg_from_render_cfca_sync";
// QnApp.ClearPINCodeCache: sent on the page's channel as a call, the key's
// name as argument 0 (the PINs are cached where the keys are reached, in the
// browser process), and answered there at once under the same name with the
// reply layout (an empty action word, the function's name as the key).
inline constexpr std::string_view kFromRenderPinSync = "msg_from_render_pin_sync";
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

// The messages; downward ones in the order a renderer tests them.
inline constexpr std::array<MessageKind, 8> kMessages = {{
    {kFromRender, Direction::kRendererToBrowser, {}, true},
    {kFromRenderISign, Direction::kRendererToBrowser, {}, true},
    {kFromRenderISignSync, Direction::kRendererToBrowser, {}, true},
    {kFromRenderCFCASync, Direction::kRendererToBrowser, {}, true},
    {kFromRenderPinSync, Direction::kRendererToBrowser, {}, true},
    {kFromBrowser, Direction::kBrowserToRenderer, kExecuteNopCallback, false},
    {kFromBrowserISign, Direction::kBrowserToRenderer, kExecuteISignCallback, false},
    {kFromBrowserQnApp, Direction::kBrowserToRenderer, kExecuteQnAppCallback, false},
}};

// Layout of the two reply messages ("msg_from_browser_isign" and
// "msg_from_browser_qnapp") and of an enrollment call's answer. The key is
// the CallbackKey, which for a signing reply or an enrollment answer is the
// function's name. All five are strings.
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
  kArgument,      // the value of the page's parameter `parameter`
  kMember,        // member `name` of the page's parameter `parameter` (a
                  // JSON object text or an object), inside `within` if set;
                  // the empty text when missing
  kTimestampKey,  // the CallbackKey made for this call
  kBrowserId,     // the identifier of the calling page's browser
  kMark,          // kNoCallbackMark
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
  kDeclaredOnly,           // declared to pages with nothing behind it: undefined
};

constexpr bool IsSent(Forwarding forwarding) {
  return forwarding == Forwarding::kForwarded || forwarding == Forwarding::kForwardedWithCallback;
}

// Whether the page's thread waits after sending, so that the browser side has
// acted on the call before the page's next step reaches it.
enum class AfterSending { kReturn, kHoldPage };

// How the browser side relays a sent call when its table row says it all: the
// call becomes the main window's message `id` carrying nothing (kNumbers), or
// a wide map of the layout's arguments under their names (kParamMapW) plus,
// when a callback waits under the function's name, the caller and that name.
// kOwnRow: the relay has a row of its own for the function.
enum class RelayPayload { kOwnRow, kNumbers, kParamMapW };
struct RelayMessage {
  unsigned id = 0;
  RelayPayload payload = RelayPayload::kOwnRow;
};

struct CallLayout {
  std::string_view function;
  Forwarding forwarding;
  KeyKind key = KeyKind::kNoReply;
  std::span<const MessageArg> args = {};
  bool onlyWithCallback = false;  // without a callback nothing is sent
  AfterSending after = AfterSending::kReturn;
  RelayMessage relay = {};
  // The page's parameter list as the object's script text declares it, and
  // what stands before "native function" in that text's forwarder.
  std::string_view parameters = {};
  std::string_view nativeIndent = "        ";
  // A signing function's road: the type each of the page's values before
  // its callback must have (kPageTypes' letters, one per parameter), and
  // whether the page may leave the last of them out, its callback then
  // standing one place earlier and undefined after it.
  std::string_view pageTypes = {};
  bool lastMayBeLeftOut = false;
};

// The letters of a signing function's page types: S a string, I an integer,
// O an object, B a bool (sent as "true" or "false"), N an integer or a
// string, P an object or a string.
inline constexpr std::string_view kPageTypes = "SIOBNP";

// The parameters of a list ("a, b,c"): how many, and the one at `index`
// without the blanks before it; empty past the end.
constexpr std::size_t ParameterCount(std::string_view parameters) {
  if (parameters.empty()) return 0;
  std::size_t count = 1;
  for (char c : parameters) count += c == ',' ? 1 : 0;
  return count;
}
constexpr std::string_view ParameterAt(std::string_view parameters, std::size_t index) {
  for (std::size_t i = 0; i < index && !parameters.empty(); ++i) {
    const std::size_t comma = parameters.find(',');
    parameters = comma == std::string_view::npos ? std::string_view() : parameters.substr(comma + 1);
  }
  parameters = parameters.substr(0, parameters.find(','));
  while (!parameters.empty() && parameters.front() == ' ') parameters.remove_prefix(1);
  return parameters;
}
// The index of `name` in a parameter list ("zoommultiple,callback"); -1 when
// absent.
constexpr int ParameterIndex(std::string_view parameters, std::string_view name) {
  for (std::size_t i = 0; i < ParameterCount(parameters); ++i) {
    if (ParameterAt(parameters, i) == name) return static_cast<int>(i);
  }
  return -1;
}

// The row of one function; nullptr when the table has none.
constexpr const CallLayout* FindLayout(std::span<const CallLayout> layouts, std::string_view function) {
  for (const CallLayout& layout : layouts) {
    if (layout.function == function) return &layout;
  }
  return nullptr;
}

// The layout of a function that is sent; nullptr for one answered locally,
// declared only, or missing from the table.
constexpr const CallLayout* FindSentLayout(std::span<const CallLayout> layouts, std::string_view function) {
  const CallLayout* layout = FindLayout(layouts, function);
  return layout && IsSent(layout->forwarding) ? layout : nullptr;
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
consteval int LayoutArg(std::span<const CallLayout> layouts, std::string_view function, std::string_view name) {
  for (const CallLayout& layout : layouts) {
    if (layout.function == function && ArgIndex(layout, name) > 0) return ArgIndex(layout, name);
  }
  throw "no such argument in the layouts";
}

}  // namespace process_messages
