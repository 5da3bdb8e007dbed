#include "core/reboot.h"

#include "core/logger.h"
#include "win32/shutdown.h"

void EnableShutdownPrivilege() {}

bool RebootSystem() {
  // Every system of the compatibility profile is of the NT 6+ family, so the
  // reboot always goes through the system's own service, never a command line.
  EnableShutdownPrivilege();
  if (win32::ExitWindowsEx(win32::EWX_REBOOT, 0)) return true;
  WriteLog(L"RebootSystem", L"the reboot was refused");
  return false;
}
