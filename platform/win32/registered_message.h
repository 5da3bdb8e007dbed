#pragma once
// Messages registered by name, the same identifier in every process of the
// X session (an X atom), and broadcasts of them to other programs' windows.
#include <string_view>

#include "win32/window_handles.h"

namespace win32 {

// An identifier in 0xC000..0xFFFF, or 0 when no X server can be reached.
UINT RegisterWindowMessageW(std::wstring_view name);

inline constexpr DWORD BSF_POSTMESSAGE = 0x00000010;
inline constexpr DWORD BSM_APPLICATIONS = 0x00000008;

// Posts a registered message to every top-level window of this layer on the
// display, in this and other processes. Only registered messages cross
// processes; wParam and lParam travel as 32-bit numbers. Answers a positive
// value on success, -1 on failure.
long BroadcastSystemMessageW(DWORD flags, DWORD* recipients, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace win32
