#include "logind_stand_in.h"

#include <stdexcept>

namespace {

constexpr char kName[] = "org.freedesktop.login1";
constexpr char kPath[] = "/org/freedesktop/login1";
constexpr char kInterface[] =
    "<node>"
    "  <interface name='org.freedesktop.login1.Manager'>"
    "    <method name='Reboot'><arg name='interactive' type='b' direction='in'/></method>"
    "  </interface>"
    "</node>";
constexpr guint32 kRequestNameDoNotQueue = 4;
constexpr guint32 kRequestNamePrimaryOwner = 1;

std::string Take(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

}  // namespace

LogindStandIn::LogindStandIn(const std::string& busAddress, Answer answer)
    : answer_(answer), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  std::promise<void> ready;
  std::future<void> started = ready.get_future();
  thread_ = std::thread(
      [this, busAddress, ready = std::move(ready)]() mutable { Serve(busAddress, std::move(ready)); });
  try {
    started.get();
  } catch (...) {
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    throw;
  }
}

LogindStandIn::~LogindStandIn() {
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

std::vector<bool> LogindStandIn::RebootCalls() const {
  std::lock_guard lock(mutex_);
  return rebootCalls_;
}

void LogindStandIn::Serve(const std::string& busAddress, std::promise<void> ready) {
  // Method calls are dispatched to the context that is the thread default
  // when the object is registered: this thread's own.
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      busAddress.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  GDBusNodeInfo* node = bus != nullptr ? g_dbus_node_info_new_for_xml(kInterface, &error) : nullptr;
  static const GDBusInterfaceVTable vtable = {&LogindStandIn::OnMethodCall, nullptr, nullptr, {}};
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
    ready.set_value();
    g_main_loop_run(loop_);
  } else {
    const std::string why = error != nullptr ? Take(error) : "the name is taken";
    ready.set_exception(std::make_exception_ptr(std::runtime_error("logind stand-in: " + why)));
  }
  if (object != 0) g_dbus_connection_unregister_object(bus, object);
  if (node != nullptr) g_dbus_node_info_unref(node);
  if (bus != nullptr) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  g_main_context_pop_thread_default(context_);
}

void LogindStandIn::OnMethodCall(GDBusConnection* /*bus*/, const char* /*sender*/, const char* /*path*/,
                                 const char* /*interfaceName*/, const char* /*method*/, GVariant* arguments,
                                 GDBusMethodInvocation* invocation, gpointer self) {
  // GDBus answers methods the interface does not declare itself: this is Reboot.
  auto* standIn = static_cast<LogindStandIn*>(self);
  gboolean interactive = FALSE;
  g_variant_get(arguments, "(b)", &interactive);
  {
    std::lock_guard lock(standIn->mutex_);
    standIn->rebootCalls_.push_back(interactive != FALSE);
  }
  if (standIn->answer_ == Answer::Refuse) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                               "Interactive authentication required.");
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}
