#include "app/crash_filter.h"

#include <unistd.h>

#include <cstring>

#include "app/app_globals.h"
#include "app/single_instance.h"
#include "core/logger.h"
#include "win32/code_page.h"

namespace {

// Filled before the filter is installed, read only inside it.
char g_dumpPath[4096];

// A crash while another thread holds the logger's lock would wait for ever:
// an alarm ends the process instead.
constexpr unsigned kFilterSeconds = 5;

}  // namespace

win32::LONG ApplicationCrashHandler(win32::EXCEPTION_POINTERS* exception) {
  alarm(kFilterSeconds);
  const bool leaving = g_doExit.load(std::memory_order_relaxed);
  // The dump comes before the log lines, so a log that cannot be written
  // never costs the dump.
  if (!leaving && g_dumpPath[0] != '\0') {
    unlink(g_dumpPath);
    win32::WriteCrashDump(g_dumpPath, exception);
  }
  WriteLog(L"ApplicationCrashHandler", L"Corvessa.exe is crash!");
  if (leaving) WriteLog(L"ApplicationCrashHandler", L"g_doExit = true");
  // A crash inside a batch of log lines (a page call's answer) would leave
  // them, and the lines above, held in a process that ends now.
  FlushDeferredLog();
  return win32::EXCEPTION_EXECUTE_HANDLER;
}

void OnEscapedException(const char* place, const char* what) noexcept {
  try {
    WriteLog(L"EscapedException",
             L"an exception reached " + win32::Utf8ToWideLossy(place) + L": " + win32::Utf8ToWideLossy(what));
    FlushDeferredLog();
  } catch (...) {
    // No log to be had: the record and the dump still follow.
  }
  try {
    RemoveOwnInstanceRecord();
  } catch (...) {
  }
}

void InstallCrashFilter(const std::wstring& dataFolder) {
  const std::string path = win32::NativePath(dataFolder + L"RidorDump.dmp");
  if (path.size() < sizeof g_dumpPath) std::memcpy(g_dumpPath, path.c_str(), path.size() + 1);
  win32::SetUnhandledExceptionFilter(ApplicationCrashHandler);
  win32::SetEscapedExceptionHook(OnEscapedException);
}
