#pragma once
// A StatusNotifierWatcher stand-in on a test's private session bus: owns
// org.kde.StatusNotifierWatcher, takes item and host registrations and says
// that a host is there, as a desktop's panel does. Serves on a thread of its
// own.
#include <gio/gio.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/bus_name_owner.h"

namespace testing_support {

class StatusNotifierWatcher {
 public:
  // Returns once the name is owned; throws std::runtime_error when it is not.
  explicit StatusNotifierWatcher(const std::string& busAddress);
  ~StatusNotifierWatcher();
  StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
  StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;

  // The items registered so far: each the sender's bus name and the object
  // path it named (or the sender's name alone when it named a service).
  struct Item {
    std::string busName;
    std::string path;
  };
  std::vector<Item> Items() const;

 private:
  static const GDBusInterfaceVTable kVtable;
  static void OnMethodCall(GDBusConnection* bus, const char* sender, const char* path, const char* interfaceName,
                           const char* method, GVariant* arguments, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* OnGetProperty(GDBusConnection* bus, const char* sender, const char* path, const char* interfaceName,
                                 const char* property, GError** error, gpointer self);

  mutable std::mutex mutex_;
  std::vector<Item> items_;
  // Last: calls come as soon as it is made, and none after it is gone.
  BusNameOwner owner_;
};

}  // namespace testing_support
