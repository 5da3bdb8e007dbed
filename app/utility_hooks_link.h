#pragma once
// Connects the process helpers of core/ to the main window: their requests
// become its messages (closing the window, closing the program), their error
// boxes the window layer's message boxes.
#include "win32/window_handles.h"

void ConnectUtilityHooks(win32::HWND mainWindow);
