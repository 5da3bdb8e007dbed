#pragma once
// What another X client does, for the tests of windows and input (kept
// apart: Xlib's macros clash with the client's headers): the Print key held or
// grabbed, the pointer moved and its left button pressed as a user would;
// and a bare X server without a window manager, where nobody holds the key.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Another client's grab of the Print key, held until ReleasePrintKey.
void* HoldPrintKey();
void ReleasePrintKey(void* display);
// Whether another client could grab the key right now (it lets it go again).
bool OtherClientCanGrabPrintKey();
// The pointer to (x, y) of the screen; the left button down or up; a double
// click where the pointer is.
void MovePointer(int x, int y);
void LeftButton(bool down);
void DoubleClick();
// The X windows a click at (x, y) of the screen would go through, as the
// server shows them now: a top-level window (or the window manager's frame)
// first, down to the deepest one. Empty when the point is on the bare root.
// A window the client has asked to map is not there until the window
// manager has done it, which on a busy machine takes a while.
std::vector<unsigned long> WindowsUnder(int x, int y);
// Whether the X window `xid` is among them.
bool ShownUnder(unsigned long xid, int x, int y);
// A bare Xvfb: its pid (0 when none came up) and display name; `screen`
// is Xvfb's WIDTHxHEIGHTxDEPTH, empty for its own default.
std::pair<pid_t, std::string> StartBareXServer(const std::string& screen = "");

// This test program run again on a bare Xvfb, with only the test
// `gtestFilter` and RIDOR_BARE_X set (the test that skips itself elsewhere);
// the server is stopped after it.
struct BareXRun {
  bool serverStarted = false;
  bool exited = false;  // the child exited rather than died of a signal
  int exitCode = -1;
};
// `screen` as for StartBareXServer; `environment` is set in the child as well,
// before anything of the program reads it (GDK_SCALE, for one).
BareXRun RunOnBareXServer(const std::string& gtestFilter, const std::string& screen = "",
                          const std::vector<std::pair<std::string, std::string>>& environment = {});

}  // namespace testing_support
