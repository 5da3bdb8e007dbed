/*
 * Shows a GTK modal message dialog on the main thread, choosing its kind from the icon bits and
 * parenting it to the owner only when the owner is a top-level window.
 */
#include "win32/message_box.h"

#include <gtk/gtk.h>

#include <string>

#include "win32/internal/window_internal.h"
#include "win32/main_thread.h"

namespace win32 {
namespace {

constexpr UINT kIconMask = 0x000000F0;

GtkMessageType KindOf(UINT type) {
  // Only the icon bits count: MB_ICONWARNING | MB_OK gives 0x30 and a warning dialog; no icon bits
  // give GTK_MESSAGE_OTHER.
  switch (type & kIconMask) {
    case MB_ICONERROR:
      return GTK_MESSAGE_ERROR;
    case MB_ICONWARNING:
      return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION:
      return GTK_MESSAGE_INFO;
    default:
      return GTK_MESSAGE_OTHER;
  }
}

}  // namespace

int MessageBoxW(HWND owner, std::wstring_view text, std::wstring_view caption, UINT type) {
  return static_cast<int>(detail::CallOnMainThread([owner, text = detail::ToUtf8(text),
                                                    caption = detail::ToUtf8(caption), type]() -> LRESULT {
    GtkWindow* parent = nullptr;
    if (owner != nullptr) {
      const auto record = detail::FindWindow(owner);
      if (record && detail::IsTopLevel(*record)) parent = GTK_WINDOW(record->widget);
    }
    // The text is passed through "%s", so a % in it is shown rather than read as a format.
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, KindOf(type), GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    // No owner: the box must not open behind the windows it is about.
    if (parent == nullptr) gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    // IDOK however the dialog was closed.
    return IDOK;
  }));
}

}  // namespace win32
