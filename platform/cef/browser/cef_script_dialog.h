#pragma once
// The texts of the dialogs a page's alert, confirm and prompt open. WebKit's
// own dialogs take the system's language; a client that shows its windows
// in a language of its own gives its texts here, asked for at each dialog so
// that a change of language applies to the next one. Without a source the
// engine's dialogs show.
#include <functional>
#include <string>

struct CefScriptDialogTexts {
  std::string title;  // UTF-8, each
  std::string ok;
  std::string cancel;
};

// TID_UI; an empty function takes the source away.
void CefSetScriptDialogTexts(std::function<CefScriptDialogTexts()> source);
