/*
 * Sets up the client logger, then logs the registry's EnableLog value, or "(none)" when it cannot
 * be opened or read.
 */
#include "app/init_log.h"

#include <string>

#include "app/register_win32.h"
#include "core/client_log.h"
#include "core/logger.h"

void InitLog() {
  InitClientLogger();
  CRegisterWIN32 reg;
  std::wstring enableLog;
  const bool found = reg.Open() && reg.QueryEnableLog(enableLog);
  reg.Close();
  WriteLog(L"InitLog", L"EnableLog=" + (found ? enableLog : std::wstring(L"(none)")));
}
