#pragma once
// The pointer and key state of the X server and key injection (XTest), by
// Windows virtual-key code.
#include "win32/window_handles.h"

namespace win32 {

inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_SNAPSHOT = 0x2C;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_F1 = 0x70;

inline constexpr DWORD KEYEVENTF_KEYUP = 0x0002;

BOOL GetCursorPos(POINT* point);
// High bit set while the key or mouse button is down.
short GetAsyncKeyState(int virtualKey);
// Presses (or with KEYEVENTF_KEYUP releases) a key; unknown codes do nothing.
void keybd_event(unsigned char virtualKey, unsigned char scanCode, DWORD flags, UINT_PTR extraInfo);

// The X key code of a virtual key on this display (0 when it has none).
unsigned int KeyCodeOfVirtualKey(int virtualKey);

}  // namespace win32
