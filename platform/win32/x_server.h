#pragma once
// The X server the window layer's windows live on. The layer talks X11 beside
// GTK (registered messages between instances, XTest keys, the key grab,
// server time for the focus), so GTK must open its windows on that same X
// server: on a Wayland desktop that is XWayland, never the compositor itself.
#include <chrono>
#include <string>

namespace win32 {

// Makes GTK (and the browser views, which follow GTK's display) use its X11
// back end. Has to run before GTK starts; InitMainThread and the browser
// layer call it first. A GDK_BACKEND of the environment is dropped: naming
// another back end it would leave GTK without any display.
void SelectX11Backend();

// Empty when an X server can be reached; otherwise one line for the user that
// says why not and what the client needs.
std::string XServerProblem();

// Xlib ends the process the moment a connection to the X server breaks (GDK's
// handler as well), which leaves the program no chance to end its own way.
// Once this is called, a broken connection (GDK's or the layer's, on any
// thread) ends nothing: `lost` runs once, on the main thread from its loop,
// and the program ends itself. Meanwhile most X calls fail at once; but
// libX11 can loop for good in a call that sends more than its buffer holds
// on a broken connection (a window's icon, as a window is made), and then
// the loop never comes back. So when the process still runs `grace` after
// the break, `stuck` runs on a thread of its own: it must end the process
// without any X call. Called on the main thread after GTK has started.
void WatchXServerLoss(void (*lost)(), void (*stuck)(), std::chrono::milliseconds grace);

}  // namespace win32
