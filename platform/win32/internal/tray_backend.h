#pragma once
// The two kinds of tray icon behind Shell_NotifyIconW and the balloon window;
// internal to tray.cpp.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "win32/menu.h"
#include "win32/window_handles.h"

namespace win32::detail {

// Receives the mouse message (or balloon notice) an icon reports.
using TrayEventSink = std::function<void(UINT notice)>;

class TrayBackend {
 public:
  virtual ~TrayBackend() = default;
  virtual void SetImage(GdkPixbuf* image) = 0;
  virtual void SetTip(const std::string& tip) = 0;
  // The icon's own context menu (a floating GtkMenu the backend takes), for
  // trays that open it themselves; the others leave it.
  virtual void SetMenu(GtkWidget* menu) {
    g_object_ref_sink(menu);
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  }
};

// A GtkMenu of `menu` whose chosen item posts WM_COMMAND to `owner`; floating,
// null for an unknown menu. Main thread.
GtkWidget* BuildCommandMenu(HMENU menu, HWND owner);

bool HasXEmbedTray();
bool HasStatusNotifierWatcher();
// Null when the kind of tray is missing.
std::unique_ptr<TrayBackend> MakeStatusIconBackend(TrayEventSink sink);
std::unique_ptr<TrayBackend> MakeIndicatorBackend(TrayEventSink sink, const std::string& tip);

// A balloon: a popup window in the bottom-right corner of the work area.
class TrayBalloon {
 public:
  explicit TrayBalloon(TrayEventSink sink);
  ~TrayBalloon();  // hides without a notice
  TrayBalloon(const TrayBalloon&) = delete;
  TrayBalloon& operator=(const TrayBalloon&) = delete;

  void Show(const std::string& title, const std::string& text);
  // Sends `notice` when a balloon was shown.
  void Hide(UINT notice);

 private:
  void Close();

  TrayEventSink sink_;
  GtkWidget* window_ = nullptr;
  guint timeout_ = 0;
};

}  // namespace win32::detail
