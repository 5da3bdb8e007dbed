#pragma once
// A folder that stands for the executable's: a stand-in "ridor-client" whose
// path the process takes for its own, and the shipped Set.ini beside it,
// which g_programConfig reads afresh. Both are undone when it goes. For tests
// of the system's folders (the layers' tests have no g_programConfig).
#include <string>

#include "core/config_info.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"
#include "win32/module.h"

namespace testing_support {

class ClientExeFolder {
 public:
  explicit ClientExeFolder(const std::string& shippedSettings) {
    const std::string exe = dir_.File("ridor-client");
    WriteFile(exe,
              "\x7f"
              "ELF");
    WriteFile(dir_.File("Set.ini"), shippedSettings);
    win32::SetModuleFileNameForTesting(win32::Utf8ToWideLossy(exe));
    g_programConfig.ResetForTesting();
  }
  ~ClientExeFolder() {
    win32::SetModuleFileNameForTesting(L"");
    g_programConfig.ResetForTesting();
  }
  ClientExeFolder(const ClientExeFolder&) = delete;
  ClientExeFolder& operator=(const ClientExeFolder&) = delete;

  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
};

}  // namespace testing_support
