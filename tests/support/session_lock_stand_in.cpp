#include "support/session_lock_stand_in.h"

#include <atomic>
#include <future>
#include <stdexcept>

namespace testing_support {
namespace {

constexpr char kLogindName[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kLogindXml[] =
    "<node><interface name='org.freedesktop.login1.Manager'>"
    "  <method name='GetSessionByPID'>"
    "    <arg name='pid' type='u' direction='in'/><arg name='session' type='o' direction='out'/>"
    "  </method>"
    "</interface></node>";
constexpr char kScreenSaverName[] = "org.freedesktop.ScreenSaver";
constexpr char kScreenSaverPath[] = "/org/freedesktop/ScreenSaver";
constexpr char kScreenSaverXml[] =
    "<node><interface name='org.freedesktop.ScreenSaver'>"
    "  <method name='GetActive'><arg name='active' type='b' direction='out'/></method>"
    "</interface></node>";
constexpr guint32 kRequestNameDoNotQueue = 4;
constexpr guint32 kRequestNamePrimaryOwner = 1;

std::atomic<int> g_queries{0};

void OnMethodCall(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                  GDBusMethodInvocation* invocation, gpointer self) {
  if (std::string(method) == "GetSessionByPID") {
    ++*static_cast<std::atomic<int>*>(self);
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(o)", SessionLockStandIn::kSessionPath));
    return;
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
}

}  // namespace

SessionLockStandIn::SessionLockStandIn(const std::string& busAddress, Kind kind)
    : kind_(kind), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  std::promise<std::string> ready;
  std::future<std::string> started = ready.get_future();
  thread_ = std::thread([this, busAddress, &ready] { Serve(busAddress, &ready); });
  const std::string failure = started.get();
  if (!failure.empty()) {
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    throw std::runtime_error("session lock stand-in: " + failure);
  }
}

SessionLockStandIn::~SessionLockStandIn() {
  // Quits from inside the loop, so a quit can never come before the run.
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

void SessionLockStandIn::Serve(const std::string& busAddress, void* readyPromise) {
  auto* ready = static_cast<std::promise<std::string>*>(readyPromise);
  const bool logind = kind_ == Kind::kLogind;
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  bus_ = g_dbus_connection_new_for_address_sync(
      busAddress.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  GDBusNodeInfo* node =
      bus_ != nullptr ? g_dbus_node_info_new_for_xml(logind ? kLogindXml : kScreenSaverXml, &error) : nullptr;
  static const GDBusInterfaceVTable vtable = {&OnMethodCall, nullptr, nullptr, {}};
  const guint object = node != nullptr ? g_dbus_connection_register_object(
                                             bus_, logind ? kLogindPath : kScreenSaverPath, node->interfaces[0],
                                             &vtable, &g_queries, nullptr, &error)
                                       : 0;
  GVariant* reply =
      object != 0 ? g_dbus_connection_call_sync(
                        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                        g_variant_new("(su)", logind ? kLogindName : kScreenSaverName, kRequestNameDoNotQueue),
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
  if (object != 0) g_dbus_connection_unregister_object(bus_, object);
  if (node != nullptr) g_dbus_node_info_unref(node);
  if (bus_ != nullptr) {
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  g_main_context_pop_thread_default(context_);
}

void SessionLockStandIn::SendLock() { Send(true); }
void SessionLockStandIn::SendUnlock() { Send(false); }

void SessionLockStandIn::Send(bool locked) {
  if (kind_ == Kind::kLogind) {
    g_dbus_connection_emit_signal(bus_, nullptr, kSessionPath, "org.freedesktop.login1.Session",
                                  locked ? "Lock" : "Unlock", nullptr, nullptr);
  } else {
    g_dbus_connection_emit_signal(bus_, nullptr, kScreenSaverPath, kScreenSaverName, "ActiveChanged",
                                  g_variant_new("(b)", locked ? TRUE : FALSE), nullptr);
  }
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

int SessionLockStandIn::SessionQueries() const { return g_queries.load(); }

}  // namespace testing_support
