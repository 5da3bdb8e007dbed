#include "core/client_log.h"

#include <clocale>

#include "core/config_info.h"
#include "core/logger.h"
#include "core/paths.h"

void InitClientLogger() {
  std::setlocale(LC_ALL, "");
  InitLogger(GetAppDataPath(), kClientLogPrefix, LOGDEBUG);
  // Read from the shipped file directly: the process-wide settings object
  // fixes its folder at its first use, and a web process builds its logger
  // before it knows the client's folder.
  CConfigInfo shipped(GetModuleDirFilePath(L"Set.ini"));
  shipped.Load();
  g_pFilePolicy->SetBackupLimitBytes(static_cast<long long>(shipped.GetNumber(ConfigKey::LogBackupLimitMb)) * 1024 *
                                     1024);
}
