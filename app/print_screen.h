#pragma once
// While a page asks for it, the PrintScreen key does nothing anywhere on the
// desktop: a keyboard hook (an X grab of the key) takes its key-down events
// before any program sees them. UI thread.
#include <string>

#include "protocol/js_call_result.h"
#include "win32/hook.h"

// The installed hook, for the hook procedure's pass-on call.
extern win32::HHOOK g_hAntiPrintScreenHook;

win32::LRESULT BlockPrintScreenHookProc(int code, win32::WPARAM wParam, win32::LPARAM lParam);

// Removes the hook in `*hook` (the global first); 0 when there was none,
// else the removal's result.
int UnhookAntiPrintScreen(win32::HHOOK* hook);

// A page's request: "TRUE" installs the hook into `*hook` unless it is in
// place, anything else removes it. Success only when the state asked for
// holds: a key another program keeps grabbed is the error answer, with the
// reason in the log.
JsCallResult SetAntiPrintScreen(win32::HHOOK* hook, const std::string& flag);
