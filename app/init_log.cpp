#include "app/init_log.h"

#include <clocale>
#include <string>

#include "app/register_win32.h"
#include "core/logger.h"
#include "core/paths.h"

void InitLog() {
  std::setlocale(LC_ALL, "");
  InitLogger(GetAppDataPath(), L"testlog_client", LOGDEBUG);
  CRegisterWIN32 reg;
  std::wstring enableLog;
  const bool found = reg.Open() && reg.QueryEnableLog(enableLog);
  reg.Close();
  WriteLog(L"InitLog", L"EnableLog=" + (found ? enableLog : std::wstring(L"(none)")));
}
