// The tray icon as an application indicator (StatusNotifierItem), for
// desktops whose tray is a StatusNotifierWatcher on the session bus.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "win32/message_codes.h"
#include "win32/internal/tray_backend.h"

namespace win32::detail {
namespace {

std::atomic<int> g_serial{0};

constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kItemPathPrefix[] = "/org/ayatana/NotificationItem/";

// The indicator library's object path element for an id: what an object
// path cannot hold becomes "_".
std::string PathElement(const std::string& id) {
  std::string element = id;
  for (char& c : element) {
    if (!g_ascii_isalnum(c) && c != '_') c = '_';
  }
  return element;
}

// The icons' clicks by object path element: the bus filter runs on GDBus's
// own thread and hands each click to the main loop, where the icon may have
// gone meanwhile.
std::mutex g_clicksMutex;
std::map<std::string, TrayEventSink>& Clicks() {
  static auto* clicks = new std::map<std::string, TrayEventSink>();
  return *clicks;
}

struct Click {
  GDBusConnection* bus;
  GDBusMessage* call;
  std::string element;
};

gboolean DeliverClick(gpointer data) {
  auto* click = static_cast<Click*>(data);
  TrayEventSink sink;
  {
    std::lock_guard lock(g_clicksMutex);
    if (auto it = Clicks().find(click->element); it != Clicks().end()) sink = it->second;
  }
  if (sink) {
    sink(WM_LBUTTONDOWN);
    sink(WM_LBUTTONUP);
  }
  GDBusMessage* reply = g_dbus_message_new_method_reply(click->call);
  g_dbus_connection_send_message(click->bus, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
  g_object_unref(reply);
  g_object_unref(click->call);
  g_object_unref(click->bus);
  delete click;
  return G_SOURCE_REMOVE;
}

// The indicator library answers neither Activate (the host's click on the
// icon) nor, usefully, SecondaryActivate: both become the icon's left click,
// which brings the window back.
GDBusMessage* FilterClicks(GDBusConnection* bus, GDBusMessage* message, gboolean incoming, gpointer) {
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
  const char* interfaceName = g_dbus_message_get_interface(message);
  const char* member = g_dbus_message_get_member(message);
  const char* path = g_dbus_message_get_path(message);
  if (!interfaceName || !member || !path || std::strcmp(interfaceName, kItemInterface) != 0) return message;
  if (std::strcmp(member, "Activate") != 0 && std::strcmp(member, "SecondaryActivate") != 0) return message;
  if (!g_str_has_prefix(path, kItemPathPrefix)) return message;
  const std::string element = path + std::strlen(kItemPathPrefix);
  {
    std::lock_guard lock(g_clicksMutex);
    if (!Clicks().contains(element)) return message;
  }
  g_main_context_invoke(nullptr, DeliverClick, new Click{G_DBUS_CONNECTION(g_object_ref(bus)), message, element});
  return nullptr;  // the message's reference went with the click
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

class IndicatorBackend : public TrayBackend {
 public:
  IndicatorBackend(TrayEventSink sink, const std::string& tip) : sink_(std::move(sink)) {
    // Indicators take icons by name from a folder: each image is written to
    // the user's runtime folder under a new name (hosts cache by name).
    folder_ = g_get_user_runtime_dir();
    const std::string id = "ridor-tray-" + std::to_string(getpid()) + "-" + std::to_string(++g_serial);
    indicator_ =
        app_indicator_new_with_path(id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder_.c_str());
    // Until the window gives the icon its menu: one item, the tip, which
    // reports the right click on which a window tracks its menu.
    menu_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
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
    element_ = PathElement(id);
    {
      std::lock_guard lock(g_clicksMutex);
      Clicks()[element_] = sink_;
    }
    if ((bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))) {
      filter_ = g_dbus_connection_add_filter(bus_, FilterClicks, nullptr, nullptr);
    }
    SetTip(tip);
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  }
  ~IndicatorBackend() override {
    {
      std::lock_guard lock(g_clicksMutex);
      Clicks().erase(element_);
    }
    if (bus_) {
      g_dbus_connection_remove_filter(bus_, filter_);
      g_object_unref(bus_);
    }
    g_signal_handlers_disconnect_by_data(indicator_, this);
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
    RemoveImageFile();
  }
  void SetMenu(GtkWidget* menu) override {
    GtkWidget* old = menu_;
    menu_ = GTK_WIDGET(g_object_ref_sink(menu));
    item_ = nullptr;
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    gtk_widget_destroy(old);
    g_object_unref(old);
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
    if (item_) gtk_menu_item_set_label(GTK_MENU_ITEM(item_), tip.c_str());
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
  GtkWidget* item_;  // the tip's item while the icon has no menu of its own
  std::string element_;
  GDBusConnection* bus_ = nullptr;
  guint filter_ = 0;
};

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

bool HasStatusNotifierWatcher() {
  // The test environment points the session bus at a socket that does not
  // exist; this fails at once then.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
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
