/*
 * Turns names into message numbers through X atoms and carries those messages between processes as
 * X ClientMessage events. A registered number is kRegisteredMessageFirst plus the atom of the
 * prefixed name, so every process on the same X server gets the same number for the same name.
 * Each realized top-level window is marked with a property holding the process id and given a GDK
 * filter that posts incoming broadcasts to its handle. A broadcast finds the marked windows under
 * the root and sends each one event carrying the atom offset, wParam and lParam.
 */
#include "win32/registered_message.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <string>
#include <vector>

#include "win32/message_loop.h"
#include "win32/message_codes.h"
#include "win32/internal/window_internal.h"
#include "win32/internal/x_display.h"

namespace win32 {
namespace {

constexpr char kBroadcastAtom[] = "_RIDOR_BROADCAST";
constexpr char kTargetProperty[] = "_RIDOR_MESSAGE_TARGET";
constexpr char kNamePrefix[] = "_RIDOR_MESSAGE ";
// Highest atom that still maps inside the registered range; atoms above it would give numbers past
// kRegisteredMessageLast, so they are refused on both the sending and the receiving side.
constexpr Atom kLastAtom = kRegisteredMessageLast - kRegisteredMessageFirst;

// Reads at most one 32-bit item of any type; a window lacking the property reports type None,
// which is what marks it as no target.
bool IsTarget(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int rc = XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &count,
                                    &after, &data);
  if (data) XFree(data);
  return rc == Success && type != None;
}

// Top-level windows are children of the root or, under a reparenting window
// manager, of its frames: two levels cover both.
void CollectTargets(Display* display, Window window, Atom property, int depth, std::vector<Window>& targets) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // A window that cannot be queried contributes nothing, and the walk goes on with its siblings.
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) {
    // A marked window's own children are not searched; only unmarked windows are descended into,
    // and only while depth allows.
    if (IsTarget(display, children[i], property)) {
      targets.push_back(children[i]);
    } else if (depth > 1) {
      CollectTargets(display, children[i], property, depth - 1, targets);
    }
  }
  if (children) XFree(children);
}

GdkFilterReturn OnClientMessage(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* event = static_cast<XEvent*>(xevent);
  // Only format-32 events are considered, because the payload is read as longs in data.l.
  if (event->type != ClientMessage || event->xclient.format != 32) return GDK_FILTER_CONTINUE;
  Display* display = event->xclient.display;
  if (event->xclient.message_type != XInternAtom(display, kBroadcastAtom, False)) {
    return GDK_FILTER_CONTINUE;
  }
  // Another program chose what arrives here: only registered messages are
  // accepted, so no other process can close or drive our windows, and the
  // parameters are plain numbers, never objects.
  const auto atom = static_cast<Atom>(event->xclient.data.l[0]);
  // Out-of-range events are still removed, so GTK never handles a broadcast this layer has
  // refused.
  if (atom == None || atom > kLastAtom) return GDK_FILTER_REMOVE;
  // wParam is rebuilt as an unsigned 32-bit number and lParam as a signed one, mirroring how the
  // sender packed them: an lParam of -1 arrives as -1, a wParam of 0xFFFFFFFF as 0xFFFFFFFF.
  PostMessageW(static_cast<HWND>(data), kRegisteredMessageFirst + static_cast<UINT>(atom),
               static_cast<WPARAM>(static_cast<std::uint32_t>(event->xclient.data.l[1])),
               static_cast<LPARAM>(static_cast<std::int32_t>(event->xclient.data.l[2])));
  return GDK_FILTER_REMOVE;
}

}  // namespace

// Windows that are not on X11 get neither the property nor the filter, so they never receive
// broadcasts; the pid is passed as a long because Xlib takes format-32 data as an array of longs.
void detail::OnTopLevelRealized(WindowRecord& record) {
  GdkWindow* window = gtk_widget_get_window(record.widget);
  if (!window || !GDK_IS_X11_WINDOW(window)) return;
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const long pid = getpid();
  XChangeProperty(display, GDK_WINDOW_XID(window), XInternAtom(display, kTargetProperty, False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  gdk_window_add_filter(window, OnClientMessage, record.handle);
}

UINT RegisterWindowMessageW(std::wstring_view name) {
  if (name.empty()) return 0;
  detail::XDisplayLock x;
  if (!x.Get()) return 0;
  // The prefix keeps these atoms apart from other atom names; passing False to XInternAtom creates
  // the atom when it is missing, which is how two processes agree on one number.
  const std::string atomName = kNamePrefix + detail::ToUtf8(name);
  const Atom atom = XInternAtom(x.Get(), atomName.c_str(), False);
  if (atom == None || atom > kLastAtom) return 0;
  return kRegisteredMessageFirst + static_cast<UINT>(atom);
}

// flags and recipients are not read; the targets include this process's own marked windows, and
// the result is 1 even when none are found.
long BroadcastSystemMessageW(DWORD, DWORD*, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message < kRegisteredMessageFirst || message > kRegisteredMessageLast) return -1;
  detail::XDisplayLock x;
  Display* display = x.Get();
  if (!display) return -1;
  std::vector<Window> targets;
  CollectTargets(display, DefaultRootWindow(display), XInternAtom(display, kTargetProperty, False), 2, targets);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.format = 32;
  event.xclient.message_type = XInternAtom(display, kBroadcastAtom, False);
  // The offset sent is exactly the atom, which the receiving filter adds back to
  // kRegisteredMessageFirst.
  event.xclient.data.l[0] = static_cast<long>(message - kRegisteredMessageFirst);
  event.xclient.data.l[1] = static_cast<long>(static_cast<std::uint32_t>(wParam));
  event.xclient.data.l[2] = static_cast<long>(static_cast<std::int32_t>(lParam));
  for (Window target : targets) {
    event.xclient.window = target;
    XSendEvent(display, target, False, NoEventMask, &event);
  }
  // Flushes the queued sends to the server before returning.
  XSync(display, False);
  return 1;
}

}  // namespace win32
