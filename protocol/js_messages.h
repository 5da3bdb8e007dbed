#pragma once
// The custom messages of the main window (WM_APP + n) and the payload each
// carries, declared once: here the messages of the workers and the windows,
// in protocol/page_functions.h those a page call becomes. The main window is
// their one receiver except where a comment names another window.
//
// A message's payload is the heap object its lParam hands over (the receiver
// owns it from delivery on), or JsNumbers for a message that carries at most
// numbers in wParam and lParam. Posting and taking back go through
// protocol/js_message_dispatch.h, which accept only the declared type: the
// number of a message (`.id`) is for comparisons, never for posting.
#include <array>
#include <string>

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

// Nothing sends SETURL, VERIFYFAILED, LOADEND, DOWNLOADFINISH or JSONCALLBACK
// yet; the work that adds a sender gives each its payload here.
inline constexpr JsMessage<JsNumbers> WM_JS_SETURL{win32::WM_APP + 1};
inline constexpr JsMessage<JsNumbers> WM_JS_CHECKUPDATE{win32::WM_APP + 6};
inline constexpr JsMessage<std::string> WM_JS_DOWNLOADCOMPLETE{win32::WM_APP + 7};
inline constexpr JsMessage<JsNumbers> WM_JS_PDFPRINTED{win32::WM_APP + 15};
inline constexpr JsMessage<JsNumbers> WM_JS_PRINTRESULT{win32::WM_APP + 18};  // wParam: the print result code
inline constexpr JsMessage<JsNumbers> WM_JS_PREVIEWLOADED{win32::WM_APP + 19};  // to the print preview window
inline constexpr JsMessage<JsNumbers> WM_JS_VERIFYFAILED{win32::WM_APP + 23};
inline constexpr JsMessage<std::wstring> WM_JS_DOWNLOADPROGRESS{win32::WM_APP + 24};
inline constexpr JsMessage<JsNumbers> WM_JS_LOADEND{win32::WM_APP + 26};
inline constexpr JsMessage<std::string> WM_JS_QUEUEMSG{win32::WM_APP + 29};
inline constexpr JsMessage<JsNumbers> WM_JS_SHOWWEBVERSION{win32::WM_APP + 32};  // to the About window
inline constexpr JsMessage<JsParamMapA> WM_JS_WINDOWCLOSED{win32::WM_APP + 42};
inline constexpr JsMessage<JsNumbers> WM_JS_DOWNLOADFINISH{win32::WM_APP + 47};
inline constexpr JsMessage<JsParamMapA> WM_JS_PUSHMSG{win32::WM_APP + 52};
inline constexpr JsMessage<JsNumbers> WM_JS_JSONCALLBACK{win32::WM_APP + 60};

// The messages of this file, for the check (in protocol/page_functions.h)
// that no two messages share a number.
inline constexpr std::array kWindowJsMessageIds = {
    WM_JS_SETURL.id,
    WM_JS_CHECKUPDATE.id,
    WM_JS_DOWNLOADCOMPLETE.id,
    WM_JS_PDFPRINTED.id,
    WM_JS_PRINTRESULT.id,
    WM_JS_PREVIEWLOADED.id,
    WM_JS_VERIFYFAILED.id,
    WM_JS_DOWNLOADPROGRESS.id,
    WM_JS_LOADEND.id,
    WM_JS_QUEUEMSG.id,
    WM_JS_SHOWWEBVERSION.id,
    WM_JS_WINDOWCLOSED.id,
    WM_JS_DOWNLOADFINISH.id,
    WM_JS_PUSHMSG.id,
    WM_JS_JSONCALLBACK.id,
};
