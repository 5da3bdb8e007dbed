#pragma once
// A stand-in for systemd-logind on a test's private bus: owns
// org.freedesktop.login1 and answers Manager.Reboot(b), keeping the
// "interactive" argument of every call. It serves on a thread of its own so
// that the code under test may call it synchronously.
#include <gio/gio.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/bus_name_owner.h"

class LogindStandIn {
 public:
  enum class Answer { Accept, Refuse };  // Refuse: access denied, as polkit does

  // Returns once the name is owned; throws std::runtime_error when it is not.
  LogindStandIn(const std::string& busAddress, Answer answer);
  ~LogindStandIn();
  LogindStandIn(const LogindStandIn&) = delete;
  LogindStandIn& operator=(const LogindStandIn&) = delete;

  std::vector<bool> RebootCalls() const;

 private:
  static const GDBusInterfaceVTable kVtable;
  static void OnMethodCall(GDBusConnection* bus, const char* sender, const char* path, const char* interfaceName,
                           const char* method, GVariant* arguments, GDBusMethodInvocation* invocation, gpointer self);

  const Answer answer_;
  mutable std::mutex mutex_;
  std::vector<bool> rebootCalls_;
  // Last: calls come as soon as it is made, and none after it is gone.
  testing_support::BusNameOwner owner_;
};
