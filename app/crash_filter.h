#pragma once
// The process's unhandled-exception filter and its dump file.
#include <string>

#include "win32/crash_handler.h"

// Writes "RidorDump.dmp" into the per-user data folder (replacing an older
// one) unless the user had asked to leave, logs the crash, and answers
// EXCEPTION_EXECUTE_HANDLER so that the process ends without a dialog.
win32::LONG ApplicationCrashHandler(win32::EXCEPTION_POINTERS* exception);

// What an exception that nothing caught leaves before the process ends (the
// layer then ends it through the filter above): a log line naming the place
// it reached and its text, and no record of a running instance.
void OnEscapedException(const char* place, const char* what) noexcept;

// Fixes the dump's path (the filter may not allocate) and installs the filter
// and the hook of escaped exceptions.
void InstallCrashFilter(const std::wstring& dataFolder);
