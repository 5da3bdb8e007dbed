// The XTest extension's one call the program makes: keys typed for the
// pages (a key pressed and released as the user would), opened on the first
// such key rather than at every start.
#include <X11/extensions/XTest.h>

#include "dynload/lazy_library.h"

namespace {
constinit dynload::LazyLibrary g_xtst{RIDOR_SONAME_XTST};
}  // namespace

extern "C" {

int XTestFakeKeyEvent(Display* display, unsigned int keycode, Bool isPress, unsigned long delay) {
  return DYNLOAD_REAL(g_xtst, XTestFakeKeyEvent)(display, keycode, isPress, delay);
}

}  // extern "C"
