#pragma once
// Process-wide state of the application shell, shared by start-up, the main
// window and the crash filter.
#include <atomic>

#include "protocol/js_messages.h"
#include "win32/window_handles.h"

class CDUILoading;

// The user asked to leave: a crash from now on writes no dump. Written by the
// UI thread, read by the crash filter on any thread.
extern std::atomic<bool> g_doExit;
// Empty the browser cache folder after the browser layer has stopped.
extern bool g_bClearCache;
// The registered "show" message a second start broadcasts.
extern win32::UINT g_uShowMessage;
// The loading window made by start-up; the main window takes it over.
extern CDUILoading* g_pLoadingWnd;
// The main window is at its normal size (not maximised). UI thread.
extern bool g_bRestored;
