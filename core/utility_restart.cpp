// CUtility: starting the program elevated and handing over to the updater.
#include "core/logger.h"
#include "core/paths.h"
#include "core/utility.h"
#include "win32/child_process.h"
#include "win32/module.h"

void CUtility::SelfElevate(MainWindowHandle mainWindow) {
  if (!win32::ShellExecuteExW(L"runas", win32::GetModuleFileNameW(), {})) return;
  WriteLog(L"CUtility::SelfElevate", L"sendmsg WM_JS_CLOSE");
  AskWindow(mainWindow, WindowRequest::CloseProgram, L"CUtility::SelfElevate");
}

bool CUtility::ReplaceAndRestart(MainWindowHandle mainWindow, const wchar_t* verb) {
  const std::wstring updater = GetModuleDirFilePath(kUpdaterFileName);
  // The program closes only once the updater runs: closing without it would
  // leave the user with neither the client nor the update.
  if (!win32::ShellExecuteExW(verb, updater, {})) {
    WriteLog(L"CUtility::ReplaceAndRestart", L"the updater did not start: " + updater);
    ShowErrorBox(L"启动更新程序失败", L"错误");
    return false;
  }
  WriteLog(L"CUtility::ReplaceAndRestart", L"sendmsg WM_JS_CLOSE");
  AskWindow(mainWindow, WindowRequest::CloseProgram, L"CUtility::ReplaceAndRestart");
  return true;
}
