#pragma once
// The entry point another local process could hand the client a push
// message through (title, text, type). Nothing registers it or listens for
// calls, so nothing reaches it; the main window ignores what it would post.
#include <string_view>

#include "win32/window_handles.h"

// Posts the message to `mainWindow` as WM_JS_PUSHMSG with {"Title", "Msg",
// "Type"} (title and text from UTF-8 to the ANSI code page, the type as it
// is) and sets *result to 1; *result 0 when the window is gone.
void RecvPNPushMsgInfo(win32::HWND mainWindow, long* result, std::string_view title, std::string_view message,
                       std::string_view type);
