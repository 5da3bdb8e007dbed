#include "support/bus_name_owner.h"

#include <future>
#include <stdexcept>

namespace testing_support {
namespace {

// RequestName flag from the D-Bus specification: fail at once rather than wait in line when
// another connection already owns the name.
constexpr guint32 kRequestNameDoNotQueue = 4;
// RequestName's reply when the caller has become the name's primary owner; any other reply is
// treated as failure below.
constexpr guint32 kRequestNamePrimaryOwner = 1;

}  // namespace

BusNameOwner::BusNameOwner(const std::string& busAddress, const Service& service, const std::string& what)
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  std::promise<std::string> ready;
  std::future<std::string> started = ready.get_future();
  // ready lives in this stack frame. Capturing it by reference works because get() below waits
  // until Serve has set it, and Serve does not touch it afterwards.
  thread_ = std::thread([this, busAddress, service, &ready] { Serve(busAddress, service, &ready); });
  const std::string failure = started.get();
  if (!failure.empty()) {
    // Serve sets the failure before its clean-up, so this join waits for that clean-up to finish;
    // the loop was never run.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    throw std::runtime_error(what + ": " + failure);
  }
}

BusNameOwner::~BusNameOwner() {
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

void BusNameOwner::Serve(const std::string& busAddress, const Service& service, void* readyPromise) {
  auto* ready = static_cast<std::promise<std::string>*>(readyPromise);
  // Method calls are dispatched to the context that is the thread default
  // when the object is registered: this thread's own.
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  bus_ = g_dbus_connection_new_for_address_sync(
      busAddress.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  GDBusNodeInfo* node = bus_ != nullptr ? g_dbus_node_info_new_for_xml(service.xml, &error) : nullptr;
  const guint object = node != nullptr
                           ? g_dbus_connection_register_object(bus_, service.path, node->interfaces[0], service.vtable,
                                                               service.userData, nullptr, &error)
                           : 0;
  GVariant* reply = object != 0 ? g_dbus_connection_call_sync(
                                      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName", g_variant_new("(su)", service.name, kRequestNameDoNotQueue),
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
    // error is set when a step failed. A reply other than primary owner with no error means
    // another connection holds the name.
    ready->set_value(error != nullptr ? error->message : "the name is taken");
  }
  g_clear_error(&error);
  // Clean-up runs in the reverse order of set-up, and only for the steps that succeeded; after a
  // served run it comes after the destructor's quit.
  if (object != 0) g_dbus_connection_unregister_object(bus_, object);
  if (node != nullptr) g_dbus_node_info_unref(node);
  if (bus_ != nullptr) {
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  g_main_context_pop_thread_default(context_);
}

}  // namespace testing_support
