/*
 * Lets the application supply the labels of the page's script dialogs and, once it has, draws
 * those dialogs itself with GTK. CefSetScriptDialogTexts stores a function in a static slot on
 * TID_UI. RunScriptDialog calls that function for each dialog and builds a modal GtkDialog with
 * the page's message, an entry for prompts, and OK and Cancel buttons. It then writes the answer
 * back into the WebKitScriptDialog.
 */
#include "cef/browser/script_dialog.h"

#include <cassert>
#include <utility>

#include "cef/browser/cef_script_dialog.h"
#include "cef/cef_task.h"

namespace {

// The function-local static is built on first use. It is read and written only behind the TID_UI
// checks of its two callers.
std::function<CefScriptDialogTexts()>& Source() {
  static std::function<CefScriptDialogTexts()> source;
  return source;
}

}  // namespace

void CefSetScriptDialogTexts(std::function<CefScriptDialogTexts()> source) {
  CEF_REQUIRE_UI_THREAD();
  Source() = std::move(source);
}

namespace cef_internal {

gboolean RunScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog) {
  CEF_REQUIRE_UI_THREAD();
  // Returning FALSE means this handler did not take the dialog. That happens when no source is
  // set, or when the source gives an empty ok or cancel label.
  if (!Source()) return FALSE;
  const CefScriptDialogTexts texts = Source()();
  if (texts.ok.empty() || texts.cancel.empty()) return FALSE;
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);

  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // When the view is not inside a toplevel window, the dialog opens without a parent.
  GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  GtkWidget* box = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(box), texts.title.c_str());
  gtk_window_set_modal(GTK_WINDOW(box), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
  if (parent) {
    gtk_window_set_transient_for(GTK_WINDOW(box), parent);
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
  }

  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(box));
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_set_spacing(GTK_BOX(content), 12);
  // The page's text as text: never markup, and it may be copied.
  GtkWidget* message = gtk_label_new(webkit_script_dialog_get_message(dialog));
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(message), 60);
  gtk_label_set_selectable(GTK_LABEL(message), TRUE);
  gtk_label_set_xalign(GTK_LABEL(message), 0);
  gtk_box_pack_start(GTK_BOX(content), message, FALSE, FALSE, 0);
  GtkWidget* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(dialog));
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_start(GTK_BOX(content), entry, FALSE, FALSE, 0);
  }
  // Alerts show only the OK button. Confirms, before-unload confirms and prompts also get Cancel.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT) gtk_dialog_add_button(GTK_DIALOG(box), texts.cancel.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), texts.ok.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  gtk_widget_show_all(box);
  if (entry) gtk_widget_grab_focus(entry);

  // The page's script waits for the answer, as it does for the engine's own
  // dialog; the view may go meanwhile (its window closed), the dialog with it.
  g_object_ref(view);
  // gtk_dialog_run runs a nested main loop until a response comes. Any response other than OK,
  // such as closing the window, counts as a refusal.
  const gint response = gtk_dialog_run(GTK_DIALOG(box));
  const bool ok = response == GTK_RESPONSE_OK;
  // A cancelled prompt leaves the dialog's text unset.
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && ok) {
    webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(GTK_ENTRY(entry)));
  } else if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, ok);
  }
  gtk_widget_destroy(box);
  // The reference taken before the run is dropped only after the dialog box is destroyed.
  g_object_unref(view);
  return TRUE;
}

}  // namespace cef_internal
