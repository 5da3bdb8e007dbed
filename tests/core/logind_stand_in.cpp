/*
 * Stands in for logind's Manager on a given bus: it exports the Reboot method, records each call's
 * interactive flag under a mutex, and answers with an access-denied error or an empty reply, as
 * chosen at construction. RebootCalls returns a copy of the recorded flags.
 */
#include "logind_stand_in.h"

namespace {

constexpr char kName[] = "org.freedesktop.login1";
constexpr char kPath[] = "/org/freedesktop/login1";
constexpr char kInterface[] =
    "<node>"
    "  <interface name='org.freedesktop.login1.Manager'>"
    "    <method name='Reboot'><arg name='interactive' type='b' direction='in'/></method>"
    "  </interface>"
    "</node>";

}  // namespace

// Only a method-call handler is set, since the interface declares no properties.
const GDBusInterfaceVTable LogindStandIn::kVtable = {&LogindStandIn::OnMethodCall, nullptr, nullptr, {}};

// `this` rides along as the user data that OnMethodCall receives as `self`.
LogindStandIn::LogindStandIn(const std::string& busAddress, Answer answer)
    : answer_(answer), owner_(busAddress, {kName, kPath, kInterface, &kVtable, this}, "logind stand-in") {}

LogindStandIn::~LogindStandIn() = default;

std::vector<bool> LogindStandIn::RebootCalls() const {
  std::lock_guard lock(mutex_);
  return rebootCalls_;
}

void LogindStandIn::OnMethodCall(GDBusConnection* /*bus*/, const char* /*sender*/, const char* /*path*/,
                                 const char* /*interfaceName*/, const char* /*method*/, GVariant* arguments,
                                 GDBusMethodInvocation* invocation, gpointer self) {
  // GDBus answers methods the interface does not declare itself: this is Reboot.
  auto* standIn = static_cast<LogindStandIn*>(self);
  gboolean interactive = FALSE;
  // The argument tuple holds one boolean, unpacked by the "(b)" format.
  g_variant_get(arguments, "(b)", &interactive);
  {
    std::lock_guard lock(standIn->mutex_);
    standIn->rebootCalls_.push_back(interactive != FALSE);
  }
  // A refused call is still recorded above, so tests see every attempt.
  if (standIn->answer_ == Answer::Refuse) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                               "Interactive authentication required.");
    return;
  }
  // A null value sends an empty reply, matching Reboot's lack of out arguments.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}
