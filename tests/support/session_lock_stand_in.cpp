#include "support/session_lock_stand_in.h"

#include <atomic>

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

std::atomic<int> g_queries{0};

// Handles calls on either interface. GetSessionByPID bumps the counter passed as `self` and
// returns kSessionPath whatever pid was asked. Every other method, which by the XML can only be
// GetActive, gets FALSE.
void OnMethodCall(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                  GDBusMethodInvocation* invocation, gpointer self) {
  if (std::string(method) == "GetSessionByPID") {
    ++*static_cast<std::atomic<int>*>(self);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", SessionLockStandIn::kSessionPath));
    return;
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
}

BusNameOwner::Service SessionLockService(SessionLockStandIn::Kind kind) {
  static const GDBusInterfaceVTable vtable = {&OnMethodCall, nullptr, nullptr, {}};
  if (kind == SessionLockStandIn::Kind::kLogind) return {kLogindName, kLogindPath, kLogindXml, &vtable, &g_queries};
  return {kScreenSaverName, kScreenSaverPath, kScreenSaverXml, &vtable, &g_queries};
}

}  // namespace

SessionLockStandIn::SessionLockStandIn(const std::string& busAddress, Kind kind)
    : kind_(kind), owner_(busAddress, SessionLockService(kind), "session lock stand-in") {}

SessionLockStandIn::~SessionLockStandIn() = default;

void SessionLockStandIn::SendLock() { Send(true); }
void SessionLockStandIn::SendUnlock() { Send(false); }

void SessionLockStandIn::Send(bool locked) {
  if (kind_ == Kind::kLogind) {
    // logind's Lock and Unlock carry no arguments and are sent from the session object's path, not
    // the manager's.
    g_dbus_connection_emit_signal(owner_.Bus(), nullptr, kSessionPath, "org.freedesktop.login1.Session",
                                  locked ? "Lock" : "Unlock", nullptr, nullptr);
  } else {
    g_dbus_connection_emit_signal(owner_.Bus(), nullptr, kScreenSaverPath, kScreenSaverName, "ActiveChanged",
                                  g_variant_new("(b)", locked ? TRUE : FALSE), nullptr);
  }
  // Blocks until the signal is written, so once Send returns a test can wait for the client's
  // reaction.
  g_dbus_connection_flush_sync(owner_.Bus(), nullptr, nullptr);
}

int SessionLockStandIn::SessionQueries() const { return g_queries.load(); }

}  // namespace testing_support
