// The client's entry point. Until the browser windows are assembled it runs
// the process foundations (folders, settings, log) and says so.
#include <cstdio>

#include "core/config_info.h"
#include "core/logger.h"
#include "core/paths.h"
#include "resources/embedded.h"

int main() {
  resources::InstallEmbedded();
  const std::wstring dataFolder = GetAppDataPath();
  InitLogger(dataFolder, L"testlog_client", LOGINFO);
  g_programConfig->Load();
  g_userConfig->Load();
  LoadAppCfg();
  WriteLog(L"main", L"process foundations ready; the browser windows are not assembled yet");
  std::printf("RIdorClientTORV: settings, folders and log are ready in %ls\n", dataFolder.c_str());
  std::printf("The client is not assembled yet: its windows and browser come with later work.\n");
  ShutdownLogger();
  return 0;
}
