#pragma once
// A page's alert, confirm, prompt or leave-page question, shown in a dialog
// of the client's language (cef_script_dialog.h) over the view's window.
#include <webkit2/webkit2.h>

namespace cef_internal {

// WebKitWebView "script-dialog": true when the dialog was shown and answered
// here, false to leave it to the engine (no texts given).
gboolean RunScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog);

}  // namespace cef_internal
