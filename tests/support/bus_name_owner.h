#pragma once
// What a stand-in for a D-Bus service needs from the bus: its own
// connection, one object registered from introspection XML, a well-known
// name owned, all served by a main loop on a thread of its own so that the
// code under test may call it synchronously. Method calls and property reads
// reach the vtable's handlers on that thread.
#include <gio/gio.h>

#include <string>
#include <thread>

namespace testing_support {

class BusNameOwner {
 public:
  struct Service {
    const char* name;  // the well-known name to own
    const char* path;  // where the object is
    const char* xml;   // its one interface
    const GDBusInterfaceVTable* vtable;
    gpointer userData;  // handed to the vtable's handlers
  };

  // Returns once the name is owned; throws std::runtime_error("<what>: <why>")
  // when the bus, the object or the name fails.
  BusNameOwner(const std::string& busAddress, const Service& service, const std::string& what);
  // Stops the loop and leaves the bus.
  ~BusNameOwner();
  BusNameOwner(const BusNameOwner&) = delete;
  BusNameOwner& operator=(const BusNameOwner&) = delete;

  // The connection, for signals sent from any thread while this lives.
  GDBusConnection* Bus() const { return bus_; }

 private:
  void Serve(const std::string& busAddress, const Service& service, void* ready);

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::thread thread_;
};

}  // namespace testing_support
