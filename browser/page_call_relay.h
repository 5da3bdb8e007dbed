#pragma once
// Turns a call that a page forwarded from the render process into what the
// main window or the browser host does about it: a WM_JS_ message with its
// parameters (posted, or sent where the page must wait), a mode flag for a
// later browser event, or an action taken at once. Names and argument
// positions come from the process-message vocabulary.
#include "browser/browser_modes.h"
#include "cef/browser/cef_browser.h"
#include "cef/cef_process_message.h"

class IMainWindow;

class CPageCallRelay {
 public:
  explicit CPageCallRelay(BrowserModes& modes) : m_modes(modes) {}

  // True when the message was a page call of QnApp; a signing call is
  // relayed all the same but answers false, and anything else is left
  // alone. TID_UI.
  bool Relay(IMainWindow& mainWindow, CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message);

 private:
  BrowserModes& m_modes;
};
