/*
 * Keeps a single watch that exists from the first registered window until the last one leaves; it
 * holds the windows and one connection to each bus. Connecting is deferred to a low-priority idle
 * callback, and each asynchronous step carries the watch's generation number so replies meant for
 * a watch given up meanwhile are dropped. On the system bus, the caller's logind session path is
 * looked up and its Lock and Unlock signals are subscribed; on the session bus, ScreenSaver
 * ActiveChanged is subscribed. After each subscription a GetId round trip marks that bus as heard.
 * Every signal is posted to every registered window.
 */
#include "win32/session_notification.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cassert>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "win32/message_loop.h"
#include "win32/window.h"

namespace win32 {
namespace {

constexpr char kLogindName[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kLogindManager[] = "org.freedesktop.login1.Manager";
constexpr char kLogindSession[] = "org.freedesktop.login1.Session";
constexpr char kScreenSaver[] = "org.freedesktop.ScreenSaver";
constexpr int kCallTimeoutMs = 5000;

// One bus's part of the watch.
struct BusWatch {
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
  // The bus has the subscription's match rule: signals from now on are heard.
  bool heard = false;
};

// Main thread only. A generation tells the bus answers of a watch that was
// given up meanwhile apart from those of the current one.
struct Watch {
  // A set, so registering the same window twice leaves one entry and one message per signal.
  std::set<HWND> windows;
  // Cancelled on teardown, so pending connects and calls finish with an error and their callbacks
  // do nothing.
  GCancellable* cancellable = g_cancellable_new();
  BusWatch system;
  BusWatch session;
};
std::unique_ptr<Watch> g_watch;
// Example: a watch with generation 1 is dropped while still connecting, and the next one gets 2;
// the late connection tagged 1 then fails Current and is closed.
std::uintptr_t g_generation = 0;

// Messages are posted, so no window procedure runs inside the D-Bus callback.
void Tell(WPARAM code) {
  if (!g_watch) return;
  for (HWND hwnd : g_watch->windows) PostMessageW(hwnd, WM_WTSSESSION_CHANGE, code, 0);
}

void OnLogindSignal(GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant*, gpointer) {
  const std::string name = signal;
  // Other signals of the session interface are ignored.
  if (name == "Lock") Tell(WTS_SESSION_LOCK);
  if (name == "Unlock") Tell(WTS_SESSION_UNLOCK);
}

void OnScreenSaverSignal(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* args,
                         gpointer) {
  // A payload of any other type is ignored instead of being read.
  if (!g_variant_is_of_type(args, G_VARIANT_TYPE("(b)"))) return;
  gboolean active = FALSE;
  g_variant_get(args, "(b)", &active);
  Tell(active ? WTS_SESSION_LOCK : WTS_SESSION_UNLOCK);
}

// The pointer carries the generation number itself, not an address.
bool Current(gpointer generation) { return g_watch && reinterpret_cast<std::uintptr_t>(generation) == g_generation; }

// The bus handles a connection's messages in order: once a call sent after
// the subscription is answered, the subscription's match rule is in place.
template <BusWatch Watch::*Part>
void OnSubscriptionHeard(GObject* source, GAsyncResult* result, gpointer generation) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  // An error reply, including cancellation, leaves heard false.
  if (!reply) return;
  g_variant_unref(reply);
  if (Current(generation)) ((*g_watch).*Part).heard = true;
}

template <BusWatch Watch::*Part>
void Subscribed(gpointer generation) {
  g_dbus_connection_call(((*g_watch).*Part).bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                         g_watch->cancellable, OnSubscriptionHeard<Part>, generation);
}

void OnSessionPath(GObject* source, GAsyncResult* result, gpointer generation) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  // Subscribing with this session's object path limits Lock and Unlock to the caller's own
  // session.
  if (reply && Current(generation) && g_watch->system.bus) {
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    g_watch->system.subscription =
        g_dbus_connection_signal_subscribe(g_watch->system.bus, kLogindName, kLogindSession, nullptr, path, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, OnLogindSignal, nullptr, nullptr);
    Subscribed<&Watch::system>(generation);
  }
  if (reply) g_variant_unref(reply);
}

void OnBusConnected(GObject*, GAsyncResult* result, gpointer generation, bool system) {
  GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, nullptr);
  if (!bus) return;
  // A connection that finishes after its watch was dropped is closed and released here, since
  // nothing else holds it.
  if (!Current(generation)) {
    g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
    g_object_unref(bus);
    return;
  }
  if (system) {
    g_watch->system.bus = bus;
    // The reply type is fixed to an object path, so a different answer arrives as an error and no
    // subscription is made.
    g_dbus_connection_call(bus, kLogindName, kLogindPath, kLogindManager, "GetSessionByPID",
                           g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, g_watch->cancellable, OnSessionPath, generation);
  } else {
    g_watch->session.bus = bus;
    g_watch->session.subscription =
        g_dbus_connection_signal_subscribe(bus, kScreenSaver, kScreenSaver, "ActiveChanged", nullptr, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, OnScreenSaverSignal, nullptr, nullptr);
    Subscribed<&Watch::session>(generation);
  }
}

void Connect(GBusType type) {
  gchar* address = g_dbus_address_get_for_bus_sync(type, nullptr, nullptr);
  // Without an address this bus is skipped; the other bus still works on its own.
  if (!address) return;
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  // The generation is captured now and checked again when the connection completes.
  auto* generation = reinterpret_cast<gpointer>(g_generation);
  // Both lambdas capture nothing, so they convert to the plain callback pointer; the flag they
  // pass picks which bus slot is filled.
  if (type == G_BUS_TYPE_SYSTEM) {
    g_dbus_connection_new_for_address(
        address, flags, nullptr, g_watch->cancellable,
        [](GObject* s, GAsyncResult* r, gpointer g) { OnBusConnected(s, r, g, true); }, generation);
  } else {
    g_dbus_connection_new_for_address(
        address, flags, nullptr, g_watch->cancellable,
        [](GObject* s, GAsyncResult* r, gpointer g) { OnBusConnected(s, r, g, false); }, generation);
  }
  g_free(address);
}

void Release(BusWatch& watch) {
  if (!watch.bus) return;
  // The subscription is removed before the connection is closed; the final assignment resets the
  // slot to empty.
  if (watch.subscription) g_dbus_connection_signal_unsubscribe(watch.bus, watch.subscription);
  g_dbus_connection_close(watch.bus, nullptr, nullptr, nullptr);
  g_object_unref(watch.bus);
  watch = {};
}

}  // namespace

BOOL WTSRegisterSessionNotification(HWND hwnd, DWORD) {
  assert(IsMainThread());
  if (!IsWindow(hwnd)) return FALSE_;
  // Only the first registration creates the watch and schedules the connection; later ones just
  // join the set.
  if (!g_watch) {
    g_watch = std::make_unique<Watch>();
    ++g_generation;
    // The buses are reached once the loop is idle: the first connection
    // sets up GIO's D-Bus machinery, 2-4 ms of the main thread that the
    // main window, registering as it is made, would otherwise wait for
    // before its first page. The watch is asynchronous anyway; a lock in
    // between is not heard either way.
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer generation) -> gboolean {
          // If the watch was dropped, or replaced by a newer one, before the loop went idle,
          // nothing is connected.
          if (Current(generation)) {
            Connect(G_BUS_TYPE_SYSTEM);
            Connect(G_BUS_TYPE_SESSION);
          }
          return G_SOURCE_REMOVE;
        },
        reinterpret_cast<gpointer>(g_generation), nullptr);
  }
  g_watch->windows.insert(hwnd);
  return TRUE_;
}

BOOL WTSUnRegisterSessionNotification(HWND hwnd) {
  assert(IsMainThread());
  // Unregistering a window that was never registered is FALSE.
  if (!g_watch || g_watch->windows.erase(hwnd) == 0) return FALSE_;
  // When the last window leaves, pending work is cancelled and both buses are released before the
  // watch itself is destroyed.
  if (g_watch->windows.empty()) {
    g_cancellable_cancel(g_watch->cancellable);
    g_object_unref(g_watch->cancellable);
    Release(g_watch->system);
    Release(g_watch->session);
    g_watch.reset();
  }
  return TRUE_;
}

// True only once the GetId round trip has confirmed the subscription on that bus.
bool IsWatchingSessionLock() { return g_watch && g_watch->system.heard; }
bool IsWatchingScreenSaver() { return g_watch && g_watch->session.heard; }

}  // namespace win32
