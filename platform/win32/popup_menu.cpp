// TrackPopupMenu on a GtkMenu built from the menu tree at call time.
#include <cassert>

#include "win32/code_page.h"
#include "win32/main_thread.h"
#include "win32/menu.h"
#include "win32/menu_tree.h"
#include "win32/message_loop.h"
#include "win32/window.h"
#include "win32/internal/tray_backend.h"

namespace win32 {
namespace {

using detail::MenuTree;

// Shared by every item of one built menu tree, submenus included; the activate handlers hold a
// pointer to it, so it must outlive the GtkMenu.
struct Tracking {
  UINT chosen = 0;
  GMainLoop* loop = nullptr;
  HWND postTo = nullptr;  // set: each chosen command goes there at once
};

// Builds recursively. Each leaf item that is not a separator stores its command id as object data
// and records it in tracking when activated, while items with a submenu get no handler.
GtkWidget* BuildMenu(const MenuTree& tree, Tracking& tracking) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : tree.items) {
    GtkWidget* widget = nullptr;
    if (item.separator) {
      widget = gtk_separator_menu_item_new();
    } else if (item.state & MF_CHECKED) {
      widget = gtk_check_menu_item_new_with_mnemonic(MnemonicLabel(WideToUtf8(item.text)).c_str());
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE_);
    } else {
      widget = gtk_menu_item_new_with_mnemonic(MnemonicLabel(WideToUtf8(item.text)).c_str());
    }
    if (item.popup) {
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), BuildMenu(*item.popup, tracking));
    } else if (!item.separator) {
      g_object_set_data(G_OBJECT(widget), "command", GUINT_TO_POINTER(item.id));
      g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* self, gpointer data) {
                         auto* tracking = static_cast<Tracking*>(data);
                         tracking->chosen = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(self), "command"));
                         if (tracking->postTo) PostMessageW(tracking->postTo, WM_COMMAND, tracking->chosen, 0);
                       }),
                       &tracking);
    }
    // Gray and disabled both make the item insensitive.
    gtk_widget_set_sensitive(widget, (item.state & (MF_GRAYED | MF_DISABLED)) == 0);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  return menu;
}

// GTK wants the event that opened a menu (for its grab); the program's menus
// open from a message instead, so a button press at the current time stands in.
GdkEvent* NewTriggerEvent(GdkWindow* root) {
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  // The event takes its own reference on root.
  event->button.window = GDK_WINDOW(g_object_ref(root));
  event->button.time = GDK_CURRENT_TIME;
  event->button.button = 3;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(root));
  gdk_event_set_device(event, gdk_seat_get_pointer(seat));
  return event;
}

BOOL TrackOnMainThread(HMENU menu, UINT flags, int x, int y, HWND owner) {
  assert(IsMainThread());
  if (!IsWindow(owner)) return 0;
  Tracking tracking;
  GtkWidget* gtkMenu = nullptr;
  {
    // The tree is read only under the menu mutex; an unknown handle answers 0 before any GTK
    // object exists.
    std::lock_guard lock(detail::MenuMutex());
    auto* tree = detail::FindMenuLocked(menu);
    if (!tree) return 0;
    gtkMenu = BuildMenu(*tree, tracking);
  }
  // Takes the floating reference so the menu stays alive through gtk_widget_destroy until the
  // final unref.
  g_object_ref_sink(gtkMenu);
  gtk_widget_show_all(gtkMenu);
  tracking.loop = g_main_loop_new(nullptr, FALSE_);
  // The menu is deactivated before the chosen item's "activate" runs, so the
  // loop ends from an idle callback, after both.
  g_signal_connect(gtkMenu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
                     g_idle_add(
                         +[](gpointer loop) -> gboolean {
                           g_main_loop_quit(static_cast<GMainLoop*>(loop));
                           return G_SOURCE_REMOVE;
                         },
                         data);
                   }),
                   tracking.loop);

  GdkWindow* root = gdk_get_default_root_window();
  GdkEvent* trigger = NewTriggerEvent(root);
  const GdkRectangle at{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(gtkMenu), root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  // Only deactivate ends the loop, so it runs only when the menu became visible; otherwise the
  // call answers 0.
  const bool shown = gtk_widget_get_visible(gtkMenu);
  if (shown) g_main_loop_run(tracking.loop);
  g_main_loop_unref(tracking.loop);
  gtk_widget_destroy(gtkMenu);
  g_object_unref(gtkMenu);
  if (!shown) return 0;

  // With TPM_RETURNCMD the chosen id is the answer, 0 when the menu closed without a choice;
  // otherwise the command is posted to the owner after the loop and TRUE is answered.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(tracking.chosen);
  if (tracking.chosen != 0) PostMessageW(owner, WM_COMMAND, tracking.chosen, 0);
  return TRUE_;
}

}  // namespace

GtkWidget* detail::BuildCommandMenu(HMENU menu, HWND owner) {
  assert(IsMainThread());
  // Heap-owned because the menu outlives this call: the object data below frees it when the menu
  // is finalized, and postTo makes each activation post WM_COMMAND at once, with no loop.
  auto* tracking = new Tracking;
  tracking->postTo = owner;
  GtkWidget* gtkMenu = nullptr;
  {
    std::lock_guard lock(detail::MenuMutex());
    if (auto* tree = detail::FindMenuLocked(menu)) gtkMenu = BuildMenu(*tree, *tracking);
  }
  if (!gtkMenu) {
    delete tracking;
    return nullptr;
  }
  g_object_set_data_full(
      G_OBJECT(gtkMenu), "tracking", tracking, +[](gpointer data) { delete static_cast<Tracking*>(data); });
  gtk_widget_show_all(gtkMenu);
  return gtkMenu;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int /*reserved*/, HWND owner, const RECT* /*ignored*/) {
  // On other threads the tracking runs on the main thread while the caller waits for its answer;
  // the lambda captures the arguments by value.
  if (IsMainThread()) return TrackOnMainThread(menu, flags, x, y, owner);
  return static_cast<BOOL>(
      detail::CallOnMainThread([=] { return static_cast<LRESULT>(TrackOnMainThread(menu, flags, x, y, owner)); }));
}

// Turns Windows mnemonics into GTK ones and drops the accelerator text after a tab: "Save
// &As\tCtrl+S" gives "Save _As", "&&" gives "&", and a literal "_" doubles to "__" so GTK shows
// it.
std::string MnemonicLabel(std::string_view text) {
  // The marks are ASCII, so the UTF-8 bytes of other characters pass as they are.
  std::string label;
  for (std::size_t i = 0; i < text.size() && text[i] != '\t'; ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
      label += '&';
      ++i;
    } else if (text[i] == '&') {
      label += '_';
    } else if (text[i] == '_') {
      label += "__";
    } else {
      label += text[i];
    }
  }
  return label;
}

}  // namespace win32
