#include "win32/input.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "win32/internal/x_display.h"

namespace win32 {
namespace {

KeySym KeySymOf(int vk) {
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= VK_F1 && vk <= VK_F1 + 11) return XK_F1 + (vk - VK_F1);
  switch (vk) {
    case VK_BACK:
      return XK_BackSpace;
    case VK_TAB:
      return XK_Tab;
    case VK_RETURN:
      return XK_Return;
    case VK_SHIFT:
    case 0xA0:
      return XK_Shift_L;
    case 0xA1:
      return XK_Shift_R;
    case VK_CONTROL:
    case 0xA2:
      return XK_Control_L;
    case 0xA3:
      return XK_Control_R;
    case VK_MENU:
    case 0xA4:
      return XK_Alt_L;
    case 0xA5:
      return XK_Alt_R;
    case VK_ESCAPE:
      return XK_Escape;
    case VK_SPACE:
      return XK_space;
    case 0x21:
      return XK_Prior;
    case 0x22:
      return XK_Next;
    case 0x23:
      return XK_End;
    case 0x24:
      return XK_Home;
    case 0x25:
      return XK_Left;
    case 0x26:
      return XK_Up;
    case 0x27:
      return XK_Right;
    case 0x28:
      return XK_Down;
    case VK_SNAPSHOT:
      return XK_Print;
    case 0x2D:
      return XK_Insert;
    case VK_DELETE:
      return XK_Delete;
    case 0x5B:
      return XK_Super_L;
    default:
      return NoSymbol;
  }
}

}  // namespace

unsigned int KeyCodeOfVirtualKey(int virtualKey) {
  const KeySym sym = KeySymOf(virtualKey);
  if (sym == NoSymbol) return 0;
  detail::XDisplayLock x;
  return x.Get() ? XKeysymToKeycode(x.Get(), sym) : 0;
}

BOOL GetCursorPos(POINT* point) {
  detail::XDisplayLock x;
  if (!x.Get()) return FALSE_;
  Window root, child;
  int rootX, rootY, winX, winY;
  unsigned int mask;
  if (!XQueryPointer(x.Get(), DefaultRootWindow(x.Get()), &root, &child, &rootX, &rootY, &winX, &winY, &mask)) {
    return FALSE_;
  }
  *point = {rootX, rootY};
  return TRUE_;
}

short GetAsyncKeyState(int virtualKey) {
  constexpr short kDown = static_cast<short>(0x8000);
  detail::XDisplayLock x;
  Display* display = x.Get();
  if (!display) return 0;
  unsigned int buttonMask = 0;
  if (virtualKey == VK_LBUTTON) buttonMask = Button1Mask;
  if (virtualKey == VK_MBUTTON) buttonMask = Button2Mask;
  if (virtualKey == VK_RBUTTON) buttonMask = Button3Mask;
  if (buttonMask) {
    Window root, child;
    int rootX, rootY, winX, winY;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    return (mask & buttonMask) ? kDown : 0;
  }
  const unsigned int code = KeyCodeOfVirtualKey(virtualKey);
  if (!code) return 0;
  char keys[32];
  XQueryKeymap(display, keys);
  return (keys[code / 8] & (1 << (code % 8))) ? kDown : 0;
}

void keybd_event(unsigned char virtualKey, unsigned char, DWORD flags, UINT_PTR) {
  const unsigned int code = KeyCodeOfVirtualKey(virtualKey);
  if (!code) return;
  detail::XDisplayLock x;
  XTestFakeKeyEvent(x.Get(), code, (flags & KEYEVENTF_KEYUP) ? False : True, CurrentTime);
  XFlush(x.Get());
}

}  // namespace win32
