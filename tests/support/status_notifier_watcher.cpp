/*
 * Owns the watcher name on a given bus and records items as they register, so tests can check what
 * a program put in the tray. Calls arrive as static callbacks on the BusNameOwner's thread, with
 * the object as `self`. The callbacks share items_ with Items(), which the test thread calls,
 * under mutex_. Host registrations are accepted but never stored, and the host-present property is
 * always true.
 */
#include "support/status_notifier_watcher.h"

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

}  // namespace

// Only method and get-property handlers are given, since all three properties are read-only.
const GDBusInterfaceVTable StatusNotifierWatcher::kVtable = {
    &StatusNotifierWatcher::OnMethodCall, &StatusNotifierWatcher::OnGetProperty, nullptr, {}};

StatusNotifierWatcher::StatusNotifierWatcher(const std::string& busAddress)
    : owner_(busAddress, {kName, kPath, kXml, &kVtable, this}, "status notifier watcher") {}

StatusNotifierWatcher::~StatusNotifierWatcher() = default;

std::vector<StatusNotifierWatcher::Item> StatusNotifierWatcher::Items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

void StatusNotifierWatcher::OnMethodCall(GDBusConnection* bus, const char* sender, const char*, const char*,
                                         const char* method, GVariant* arguments, GDBusMethodInvocation* invocation,
                                         gpointer self) {
  auto* watcher = static_cast<StatusNotifierWatcher*>(self);
  const char* service = nullptr;
  // Both declared methods take one string, so it is read before dispatch. `&s` borrows it from
  // `arguments` instead of copying it.
  g_variant_get(arguments, "(&s)", &service);
  if (std::string(method) == "RegisterStatusNotifierItem") {
    // An item names its object path (then its bus name is the sender's) or
    // a bus name of its own (then the path is the usual one).
    Item item = service[0] == '/' ? Item{sender, service} : Item{service, "/StatusNotifierItem"};
    {
      // The lock covers only the push. The signal goes out after release, so a test thread in
      // Items() never waits on bus I/O.
      std::lock_guard lock(watcher->mutex_);
      watcher->items_.push_back(item);
    }
    // The argument joins name and path. A sender ":1.7" naming "/tray" gives ":1.7/tray". A
    // service "org.x.App" gives "org.x.App/StatusNotifierItem".
    g_dbus_connection_emit_signal(bus, nullptr, kPath, kName, "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", (item.busName + item.path).c_str()), nullptr);
  }
  // Every call gets an empty reply, including RegisterStatusNotifierHost.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* StatusNotifierWatcher::OnGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                               const char* property, GError**, gpointer self) {
  auto* watcher = static_cast<StatusNotifierWatcher*>(self);
  const std::string name = property;
  if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (name == "ProtocolVersion") return g_variant_new_int32(0);
  // Any other property, which by the XML is RegisteredStatusNotifierItems, lists each item in the
  // same joined form. Items() returns a copy, so no lock is held while building the list.
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const Item& item : watcher->Items()) g_variant_builder_add(&items, "s", (item.busName + item.path).c_str());
  return g_variant_builder_end(&items);
}

}  // namespace testing_support
