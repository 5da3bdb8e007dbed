#include "bridge/render_process_setup.h"

#include <sys/stat.h>

#include <cstdlib>

#include "cef/cef_app.h"
#include "core/logger.h"
#include "core/paths.h"
#include "win32/code_page.h"
#include "win32/module.h"
#include "win32/registry.h"

namespace {

// WebKit's sandbox refuses to start a web process over a path that does not
// exist, so only existing ones are handed on.
void AddIfPresent(const std::string& path, bool readOnly) {
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) return;
  if (!cef_add_render_process_path(path, readOnly)) {
    WriteLog(L"PrepareRenderProcesses", L"not given to the web processes: " + win32::Utf8ToWideLossy(path));
  }
}

}  // namespace

void PrepareRenderProcesses() {
  const std::string executable = win32::WideToUtf8(win32::GetModuleFileNameW());
  setenv(kHostExecutableVariable, executable.c_str(), 1);
  std::string folder = win32::WideToUtf8(GetModuleDir());
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  AddIfPresent(folder, true);
  AddIfPresent(win32::RegistryStorePath(), true);
  std::string userData = win32::WideToUtf8(GetAppDataPath());
  if (userData.size() > 1 && userData.back() == '/') userData.pop_back();
  AddIfPresent(userData, false);
}
