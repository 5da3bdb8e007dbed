// The tray icon as an application indicator (StatusNotifierItem), for
// desktops whose tray is a StatusNotifierWatcher on the session bus.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <atomic>

#include "win32/message_codes.h"
#include "win32/internal/tray_backend.h"

namespace win32::detail {
namespace {

std::atomic<int> g_serial{0};

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

class IndicatorBackend : public TrayBackend {
 public:
  IndicatorBackend(TrayEventSink sink, const std::string& tip) : sink_(std::move(sink)) {
    // Indicators take icons by name from a folder: each image is written to
    // the user's runtime folder under a new name (hosts cache by name).
    folder_ = g_get_user_runtime_dir();
    const std::string id = "ridor-tray-" + std::to_string(getpid()) + "-" + std::to_string(++g_serial);
    indicator_ = app_indicator_new_with_path(id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                             folder_.c_str());
    menu_ = gtk_menu_new();
    item_ = gtk_menu_item_new_with_label(tip.c_str());
    g_signal_connect(item_, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer self) {
                       auto& sink = static_cast<IndicatorBackend*>(self)->sink_;
                       sink(WM_RBUTTONDOWN);
                       sink(WM_RBUTTONUP);
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item_);
    gtk_widget_show_all(menu_);
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    g_signal_connect(indicator_, "secondary-activate",
                     G_CALLBACK(+[](AppIndicator*, guint, gpointer self) {
                       auto& sink = static_cast<IndicatorBackend*>(self)->sink_;
                       sink(WM_LBUTTONDOWN);
                       sink(WM_LBUTTONUP);
                     }),
                     this);
    SetTip(tip);
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  }
  ~IndicatorBackend() override {
    g_signal_handlers_disconnect_by_data(indicator_, this);
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    RemoveImageFile();
  }
  void SetImage(GdkPixbuf* image) override {
    if (!image) return;
    const std::string name = "ridor-tray-" + std::to_string(getpid()) + "-" + std::to_string(++g_serial);
    const std::string path = folder_ + "/" + name + ".png";
    if (!gdk_pixbuf_save(image, path.c_str(), "png", nullptr, nullptr)) return;
    app_indicator_set_icon_full(indicator_, name.c_str(), "");
    RemoveImageFile();
    imagePath_ = path;
  }
  void SetTip(const std::string& tip) override {
    app_indicator_set_title(indicator_, tip.c_str());
    gtk_menu_item_set_label(GTK_MENU_ITEM(item_), tip.c_str());
  }

 private:
  void RemoveImageFile() {
    if (!imagePath_.empty()) g_unlink(imagePath_.c_str());
    imagePath_.clear();
  }

  TrayEventSink sink_;
  std::string folder_;
  std::string imagePath_;
  AppIndicator* indicator_;
  GtkWidget* menu_;
  GtkWidget* item_;
};

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

bool HasStatusNotifierWatcher() {
  // The test environment points the session bus at a socket that does not
  // exist; this fails at once then.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  gboolean owned = FALSE_;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE_;
}

std::unique_ptr<TrayBackend> MakeIndicatorBackend(TrayEventSink sink, const std::string& tip) {
  if (!HasStatusNotifierWatcher()) return nullptr;
  return std::make_unique<IndicatorBackend>(std::move(sink), tip);
}

}  // namespace win32::detail
