#pragma once
// The custom messages of the main window (WM_APP + n) and the payload each
// carries, declared once: here the messages of the workers and the windows,
// in protocol/page_functions.h those a page call becomes. The main window is
// their one receiver except where a comment names another window.
//
// A message's payload is the heap object its lParam hands over (the receiver
// owns it from delivery on), or JsNumbers for a message that carries at most
// numbers in wParam and lParam. Posting and taking back go through
// protocol/js_message_dispatch.h, which accept only the declared type. A
// message's number (`.id`) is for comparing, and for code that handles it
// among plain window messages; an object never travels under a bare number.
#include <array>
#include <string>
#include <type_traits>

#include "protocol/js_param_map.h"
#include "win32/message_codes.h"

// The payload of a message without a heap object: its numbers (if any) travel
// in wParam and lParam as the message's comment says.
struct JsNumbers {};

template <class PayloadType>
struct JsMessage {
  using Payload = PayloadType;
  win32::UINT id;
};

// A message's payload type as a value, for the lists below and for readers
// that take a message by its number (a test's stand-in window).
enum class JsPayloadKind { kNumbers, kText, kWideText, kParamMapW, kParamMapA };

struct JsMessageInfo {
  win32::UINT id;
  JsPayloadKind payload;
};

template <class Payload>
consteval JsMessageInfo InfoOf(const JsMessage<Payload>& message) {
  if constexpr (std::is_same_v<Payload, JsNumbers>) return {message.id, JsPayloadKind::kNumbers};
  if constexpr (std::is_same_v<Payload, std::string>) return {message.id, JsPayloadKind::kText};
  if constexpr (std::is_same_v<Payload, std::wstring>) return {message.id, JsPayloadKind::kWideText};
  if constexpr (std::is_same_v<Payload, JsParamMapW>) return {message.id, JsPayloadKind::kParamMapW};
  if constexpr (std::is_same_v<Payload, JsParamMapA>) return {message.id, JsPayloadKind::kParamMapA};
}

// Nothing sends SETURL, VERIFYFAILED, LOADEND, DOWNLOADFINISH or JSONCALLBACK
// yet; the work that adds a sender gives each its payload here.
inline constexpr JsMessage<JsNumbers> WM_JS_SETURL{win32::WM_APP + 1};
inline constexpr JsMessage<JsNumbers> WM_JS_CHECKUPDATE{win32::WM_APP + 6};
inline constexpr JsMessage<std::string> WM_JS_DOWNLOADCOMPLETE{win32::WM_APP + 7};
inline constexpr JsMessage<JsNumbers> WM_JS_PDFPRINTED{win32::WM_APP + 15};
inline constexpr JsMessage<JsNumbers> WM_JS_PRINTRESULT{win32::WM_APP + 18};    // wParam: the print result code
inline constexpr JsMessage<JsNumbers> WM_JS_PREVIEWLOADED{win32::WM_APP + 19};  // to the print preview window
inline constexpr JsMessage<JsNumbers> WM_JS_VERIFYFAILED{win32::WM_APP + 23};
inline constexpr JsMessage<std::wstring> WM_JS_DOWNLOADPROGRESS{win32::WM_APP + 24};
inline constexpr JsMessage<JsNumbers> WM_JS_LOADEND{win32::WM_APP + 26};
inline constexpr JsMessage<std::string> WM_JS_QUEUEMSG{win32::WM_APP + 29};
// To the About window: the web front end's version (empty: never set).
inline constexpr JsMessage<std::string> WM_JS_SHOWWEBVERSION{win32::WM_APP + 32};
inline constexpr JsMessage<JsParamMapA> WM_JS_WINDOWCLOSED{win32::WM_APP + 42};
inline constexpr JsMessage<JsNumbers> WM_JS_DOWNLOADFINISH{win32::WM_APP + 47};
inline constexpr JsMessage<JsParamMapA> WM_JS_PUSHMSG{win32::WM_APP + 52};
inline constexpr JsMessage<JsNumbers> WM_JS_JSONCALLBACK{win32::WM_APP + 60};

// The messages of this file, for the check (in protocol/page_functions.h)
// that no two messages share a number.
inline constexpr std::array kWindowJsMessages = {
    InfoOf(WM_JS_SETURL),         InfoOf(WM_JS_CHECKUPDATE),      InfoOf(WM_JS_DOWNLOADCOMPLETE),
    InfoOf(WM_JS_PDFPRINTED),     InfoOf(WM_JS_PRINTRESULT),      InfoOf(WM_JS_PREVIEWLOADED),
    InfoOf(WM_JS_VERIFYFAILED),   InfoOf(WM_JS_DOWNLOADPROGRESS), InfoOf(WM_JS_LOADEND),
    InfoOf(WM_JS_QUEUEMSG),       InfoOf(WM_JS_SHOWWEBVERSION),   InfoOf(WM_JS_WINDOWCLOSED),
    InfoOf(WM_JS_DOWNLOADFINISH), InfoOf(WM_JS_PUSHMSG),          InfoOf(WM_JS_JSONCALLBACK),
};
