#pragma once
// MessageBoxW: a modal message box with an OK button, on the main thread.
#include <string_view>

#include "win32/window_handles.h"

namespace win32 {

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr int IDOK = 1;

// Shows `text` under `caption` until the user closes the box, then answers
// IDOK. Only the OK button exists; the icon bits choose the kind of box.
// `owner` (may be null) is kept in front of. Called from another thread, the
// box runs on the main thread while the caller waits and keeps serving
// messages sent to its own windows. 0 when InitMainThread has not run.
int MessageBoxW(HWND owner, std::wstring_view text, std::wstring_view caption, UINT type);

}  // namespace win32
