#pragma once
// Turns a call that a page forwarded from the render process into what the
// main window or the browser host does about it: a WM_JS_ message with its
// parameters (posted, or sent where the page must wait), a mode flag for a
// later browser event, or an action taken at once. Names and argument
// positions come from the process-message vocabulary.
#include <optional>
#include <string>

#include "browser/browser_modes.h"
#include "protocol/js_param_map.h"
#include "cef/browser/cef_browser.h"
#include "cef/cef_process_message.h"

class CPagePrinting;
class IMainWindow;

// A signing call: its operation code, its texts under the layout's argument
// names as the page sent them (UTF-8) and the calling browser.
struct SigningCall {
  int operation = 0;
  int callerBrowserId = 0;
  int callerPage = 0;  // CefBrowser::GetPageNumber of the caller
  JsParamMapA params;
};
// The signing call a "msg_from_render_isign" message (or its synchronous
// twin) of `browser`'s page carries; nothing for a name that is no signing
// function. Any thread.
std::optional<SigningCall> ReadSigningCall(const CefRefPtr<CefBrowser>& browser, const CefListValue& args);
// The page job's map of a call with a callback (WM_JS_ISIGN's): its texts
// wide, with the calling browser, which the job answers.
JsParamMapW SigningJobParams(const SigningCall& call);

// An enrollment call as the executor takes it: the function's name and the
// page object's normalised arguments under the layout's names (numbers as
// decimal text, texts as UTF-8).
struct EnrollmentCall {
  std::string function;
  JsParamMapA params;
};
// The enrollment call a "msg_from_render_cfca_sync" message carries; nothing
// for a name that is no enrollment function or arguments of other types
// than its layout's. Any thread.
std::optional<EnrollmentCall> ReadEnrollmentCall(const CefListValue& args);

class CPageCallRelay {
 public:
  CPageCallRelay(BrowserModes& modes, CPagePrinting& printing) : m_modes(modes), m_printing(printing) {}

  // True when the message was a page call of QnApp; a signing call is
  // relayed all the same but answers false, and anything else is left
  // alone. TID_UI.
  bool Relay(IMainWindow& mainWindow, CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message);

 private:
  BrowserModes& m_modes;
  CPagePrinting& m_printing;
};
