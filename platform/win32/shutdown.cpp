/*
 * Turns a reboot request into a call to logind's Reboot method on the system bus, answering 1 only
 * when that call got a reply and 0 for any failure on the way.
 */
#include "win32/shutdown.h"

#include <gio/gio.h>

namespace win32 {

BOOL ExitWindowsEx(UINT flags, DWORD /*reason*/) {
  // Flags without EWX_REBOOT set answer 0 before any bus is opened.
  if ((flags & EWX_REBOOT) == 0) return 0;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return 0;
  }
  // interactive = false: no authentication prompt is raised for the reboot.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                                "org.freedesktop.login1.Manager", "Reboot", g_variant_new("(b)", FALSE),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    g_clear_error(&error);
    return 0;
  }
  g_variant_unref(reply);
  return 1;
}

}  // namespace win32
