#pragma once
// The custom messages of the main window (WM_APP + n) and the payload each
// carries, declared once. The browser host, the workers and the small windows
// post or send them; the main window is their one receiver except where a
// comment names another window.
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
inline constexpr JsMessage<JsNumbers> WM_JS_CLOSE{win32::WM_APP + 8};
inline constexpr JsMessage<JsNumbers> WM_JS_MINIMIZE{win32::WM_APP + 9};
inline constexpr JsMessage<JsNumbers> WM_JS_UPDATE{win32::WM_APP + 10};
inline constexpr JsMessage<JsNumbers> WM_JS_SHOWMAINPAGE{win32::WM_APP + 11};
inline constexpr JsMessage<JsNumbers> WM_JS_MAXORRESTORE{win32::WM_APP + 12};
inline constexpr JsMessage<JsNumbers> WM_JS_REPAIRTOOL{win32::WM_APP + 13};
inline constexpr JsMessage<std::string> WM_JS_OPENIEURL{win32::WM_APP + 14};
inline constexpr JsMessage<JsNumbers> WM_JS_PDFPRINTED{win32::WM_APP + 15};
inline constexpr JsMessage<JsNumbers> WM_JS_CLEARCACHEBEFOREEXIT{win32::WM_APP + 16};
inline constexpr JsMessage<JsNumbers> WM_JS_RELOADIGNORECACHE{win32::WM_APP + 17};
inline constexpr JsMessage<JsNumbers> WM_JS_PRINTRESULT{win32::WM_APP + 18};  // wParam: the print result code
inline constexpr JsMessage<JsNumbers> WM_JS_PREVIEWLOADED{win32::WM_APP + 19};  // to the print preview window
inline constexpr JsMessage<JsNumbers> WM_JS_ABOUT{win32::WM_APP + 20};
inline constexpr JsMessage<JsNumbers> WM_JS_CLEARANDEXIT{win32::WM_APP + 21};
inline constexpr JsMessage<JsNumbers> WM_JS_FRESH{win32::WM_APP + 22};
inline constexpr JsMessage<JsNumbers> WM_JS_VERIFYFAILED{win32::WM_APP + 23};
inline constexpr JsMessage<std::wstring> WM_JS_DOWNLOADPROGRESS{win32::WM_APP + 24};
inline constexpr JsMessage<JsNumbers> WM_JS_LOADEND{win32::WM_APP + 26};
inline constexpr JsMessage<JsNumbers> WM_JS_TOPMOST{win32::WM_APP + 28};  // lParam: 1 on top, 0 not
inline constexpr JsMessage<std::string> WM_JS_QUEUEMSG{win32::WM_APP + 29};
inline constexpr JsMessage<std::string> WM_JS_OPENUKEYMGR{win32::WM_APP + 30};
inline constexpr JsMessage<std::string> WM_JS_SETWEBVERSION{win32::WM_APP + 31};
inline constexpr JsMessage<JsNumbers> WM_JS_SHOWWEBVERSION{win32::WM_APP + 32};  // to the About window
inline constexpr JsMessage<JsNumbers> WM_JS_CHANGELANGUAGE{win32::WM_APP + 33};  // wParam: the language
inline constexpr JsMessage<JsParamMapW> WM_JS_OPENNEWWINDOW{win32::WM_APP + 35};
inline constexpr JsMessage<JsNumbers> WM_JS_NOP{win32::WM_APP + 36};  // wParam: the idle limit in seconds
inline constexpr JsMessage<std::string> WM_JS_PRINTNOVIEW{win32::WM_APP + 37};
inline constexpr JsMessage<JsParamMapW> WM_JS_PRINTPWD{win32::WM_APP + 38};
inline constexpr JsMessage<JsParamMapW> WM_JS_PRINTFILE{win32::WM_APP + 39};
inline constexpr JsMessage<JsParamMapW> WM_JS_ISIGN{win32::WM_APP + 40};  // wParam: the ISignOperation
inline constexpr JsMessage<std::string> WM_JS_PRINTPREVIEW{win32::WM_APP + 41};
inline constexpr JsMessage<JsParamMapA> WM_JS_WINDOWCLOSED{win32::WM_APP + 42};
inline constexpr JsMessage<JsParamMapW> WM_JS_GETLOCALADAPTERINFO{win32::WM_APP + 43};
inline constexpr JsMessage<JsParamMapW> WM_JS_OPENNEWWINDOWTAB{win32::WM_APP + 44};
inline constexpr JsMessage<JsParamMapW> WM_JS_PRINTFILEWITHPOST{win32::WM_APP + 45};
inline constexpr JsMessage<JsParamMapW> WM_JS_GETUKEYSTATUS{win32::WM_APP + 46};
inline constexpr JsMessage<JsNumbers> WM_JS_DOWNLOADFINISH{win32::WM_APP + 47};
inline constexpr JsMessage<JsParamMapW> WM_JS_GETPCIMGSTATUS{win32::WM_APP + 48};
inline constexpr JsMessage<JsParamMapA> WM_JS_PUSHMSG{win32::WM_APP + 52};
inline constexpr JsMessage<JsNumbers> WM_JS_TESTDMP{win32::WM_APP + 54};
inline constexpr JsMessage<JsParamMapA> WM_JS_ZOOMBROWSER{win32::WM_APP + 55};
inline constexpr JsMessage<JsParamMapW> WM_JS_GETLOCALDRIVERVERSION{win32::WM_APP + 56};
inline constexpr JsMessage<JsParamMapA> WM_JS_GETUKEYCONNECTCSPNAME{win32::WM_APP + 57};
inline constexpr JsMessage<JsParamMapA> WM_JS_GETUKEYCONNECTCN{win32::WM_APP + 58};
inline constexpr JsMessage<JsParamMapW> WM_JS_PRINTTEMPLATE{win32::WM_APP + 59};  // wParam: the calling browser
inline constexpr JsMessage<JsNumbers> WM_JS_JSONCALLBACK{win32::WM_APP + 60};
inline constexpr JsMessage<JsParamMapA> WM_JS_CALLKEYBOARDSHORTCUTSKEY{win32::WM_APP + 63};
inline constexpr JsMessage<JsParamMapA> WM_JS_ANTIPRINTSCREEN{win32::WM_APP + 64};
inline constexpr JsMessage<std::string> WM_JS_OPENSYSTEMBROWSER{win32::WM_APP + 65};

// Every message, for the check that no two share a number.
inline constexpr std::array kJsMessageIds = {
    WM_JS_SETURL.id,
    WM_JS_CHECKUPDATE.id,
    WM_JS_DOWNLOADCOMPLETE.id,
    WM_JS_CLOSE.id,
    WM_JS_MINIMIZE.id,
    WM_JS_UPDATE.id,
    WM_JS_SHOWMAINPAGE.id,
    WM_JS_MAXORRESTORE.id,
    WM_JS_REPAIRTOOL.id,
    WM_JS_OPENIEURL.id,
    WM_JS_PDFPRINTED.id,
    WM_JS_CLEARCACHEBEFOREEXIT.id,
    WM_JS_RELOADIGNORECACHE.id,
    WM_JS_PRINTRESULT.id,
    WM_JS_PREVIEWLOADED.id,
    WM_JS_ABOUT.id,
    WM_JS_CLEARANDEXIT.id,
    WM_JS_FRESH.id,
    WM_JS_VERIFYFAILED.id,
    WM_JS_DOWNLOADPROGRESS.id,
    WM_JS_LOADEND.id,
    WM_JS_TOPMOST.id,
    WM_JS_QUEUEMSG.id,
    WM_JS_OPENUKEYMGR.id,
    WM_JS_SETWEBVERSION.id,
    WM_JS_SHOWWEBVERSION.id,
    WM_JS_CHANGELANGUAGE.id,
    WM_JS_OPENNEWWINDOW.id,
    WM_JS_NOP.id,
    WM_JS_PRINTNOVIEW.id,
    WM_JS_PRINTPWD.id,
    WM_JS_PRINTFILE.id,
    WM_JS_ISIGN.id,
    WM_JS_PRINTPREVIEW.id,
    WM_JS_WINDOWCLOSED.id,
    WM_JS_GETLOCALADAPTERINFO.id,
    WM_JS_OPENNEWWINDOWTAB.id,
    WM_JS_PRINTFILEWITHPOST.id,
    WM_JS_GETUKEYSTATUS.id,
    WM_JS_DOWNLOADFINISH.id,
    WM_JS_GETPCIMGSTATUS.id,
    WM_JS_PUSHMSG.id,
    WM_JS_TESTDMP.id,
    WM_JS_ZOOMBROWSER.id,
    WM_JS_GETLOCALDRIVERVERSION.id,
    WM_JS_GETUKEYCONNECTCSPNAME.id,
    WM_JS_GETUKEYCONNECTCN.id,
    WM_JS_PRINTTEMPLATE.id,
    WM_JS_JSONCALLBACK.id,
    WM_JS_CALLKEYBOARDSHORTCUTSKEY.id,
    WM_JS_ANTIPRINTSCREEN.id,
    WM_JS_OPENSYSTEMBROWSER.id,
};

consteval bool JsMessageIdsAreUnique() {
  for (std::size_t i = 0; i < kJsMessageIds.size(); ++i) {
    for (std::size_t j = i + 1; j < kJsMessageIds.size(); ++j) {
      if (kJsMessageIds[i] == kJsMessageIds[j]) return false;
    }
  }
  return true;
}
static_assert(JsMessageIdsAreUnique(), "two WM_JS_ messages share a number");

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
