#pragma once
// Connects the process helpers of core/ to the main window: messages go to
// it, error boxes appear as dialogs.
#include "win32/window_handles.h"

void ConnectUtilityHooks(win32::HWND mainWindow);
