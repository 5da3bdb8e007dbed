#pragma once
// The process's unhandled-exception filter and its dump file.
#include <string>

#include "win32/crash_handler.h"

// Writes "RidorDump.dmp" into the per-user data folder (replacing an older
// one) unless the user had asked to leave, logs the crash, and answers
// EXCEPTION_EXECUTE_HANDLER so that the process ends without a dialog.
win32::LONG ApplicationCrashHandler(win32::EXCEPTION_POINTERS* exception);

// Fixes the dump's path (the filter may not allocate) and installs the filter.
void InstallCrashFilter(const std::wstring& dataFolder);
