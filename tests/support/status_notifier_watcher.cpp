#include "support/status_notifier_watcher.h"

#include <future>
#include <stdexcept>

namespace testing_support {
namespace {

constexpr char kName[] = "org.kde.StatusNotifierWatcher";
constexpr char kPath[] = "/StatusNotifierWatcher";
constexpr char kXml[] =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "  <method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
    "  <method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
    "  <property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "  <property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "  <property name='ProtocolVersion' type='i' access='read'/>"
    "  <signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "  <signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";
constexpr guint32 kRequestNameDoNotQueue = 4;
constexpr guint32 kRequestNamePrimaryOwner = 1;

}  // namespace

StatusNotifierWatcher::StatusNotifierWatcher(const std::string& busAddress)
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  std::promise<std::string> ready;
  std::future<std::string> started = ready.get_future();
  thread_ = std::thread([this, busAddress, &ready] { Serve(busAddress, &ready); });
  const std::string failure = started.get();
  if (!failure.empty()) {
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    throw std::runtime_error("status notifier watcher: " + failure);
  }
}

StatusNotifierWatcher::~StatusNotifierWatcher() {
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit, [](gpointer loop) { return g_main_loop_quit(static_cast<GMainLoop*>(loop)), G_SOURCE_REMOVE; }, loop_,
      nullptr);
  g_source_attach(quit, context_);
  g_source_unref(quit);
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

std::vector<StatusNotifierWatcher::Item> StatusNotifierWatcher::Items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

void StatusNotifierWatcher::Serve(const std::string& busAddress, void* readyPromise) {
  auto* ready = static_cast<std::promise<std::string>*>(readyPromise);
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      busAddress.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  GDBusNodeInfo* node = bus != nullptr ? g_dbus_node_info_new_for_xml(kXml, &error) : nullptr;
  static const GDBusInterfaceVTable vtable = {&StatusNotifierWatcher::OnMethodCall,
                                              &StatusNotifierWatcher::OnGetProperty, nullptr, {}};
  const guint object =
      node != nullptr ? g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, this, nullptr, &error)
                      : 0;
  GVariant* reply = object != 0 ? g_dbus_connection_call_sync(
                                      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName", g_variant_new("(su)", kName, kRequestNameDoNotQueue),
                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error)
                                : nullptr;
  guint32 owner = 0;
  if (reply != nullptr) {
    g_variant_get(reply, "(u)", &owner);
    g_variant_unref(reply);
  }
  if (owner == kRequestNamePrimaryOwner) {
    ready->set_value("");
    g_main_loop_run(loop_);
  } else {
    ready->set_value(error != nullptr ? error->message : "the name is taken");
  }
  g_clear_error(&error);
  if (object != 0) g_dbus_connection_unregister_object(bus, object);
  if (node != nullptr) g_dbus_node_info_unref(node);
  if (bus != nullptr) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  g_main_context_pop_thread_default(context_);
}

void StatusNotifierWatcher::OnMethodCall(GDBusConnection* bus, const char* sender, const char*, const char*,
                                         const char* method, GVariant* arguments,
                                         GDBusMethodInvocation* invocation, gpointer self) {
  auto* watcher = static_cast<StatusNotifierWatcher*>(self);
  const char* service = nullptr;
  g_variant_get(arguments, "(&s)", &service);
  if (std::string(method) == "RegisterStatusNotifierItem") {
    // An item names its object path (then its bus name is the sender's) or
    // a bus name of its own (then the path is the usual one).
    Item item = service[0] == '/' ? Item{sender, service} : Item{service, "/StatusNotifierItem"};
    {
      std::lock_guard lock(watcher->mutex_);
      watcher->items_.push_back(item);
    }
    g_dbus_connection_emit_signal(bus, nullptr, kPath, kName, "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", (item.busName + item.path).c_str()), nullptr);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* StatusNotifierWatcher::OnGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                               const char* property, GError**, gpointer self) {
  auto* watcher = static_cast<StatusNotifierWatcher*>(self);
  const std::string name = property;
  if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (name == "ProtocolVersion") return g_variant_new_int32(0);
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const Item& item : watcher->Items()) g_variant_builder_add(&items, "s", (item.busName + item.path).c_str());
  return g_variant_builder_end(&items);
}

}  // namespace testing_support
