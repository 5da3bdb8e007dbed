// app.cfg beside the executable, read into the application map.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/config_info.h"
#include "win32/code_page.h"
#include "win32/module.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    // The test run's own temporary folder when there is one.
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/app_cfg_fuzzer.XXXXXX";
    std::string made = mkdtemp(pattern.data());
    win32::SetModuleFileNameForTesting(win32::Utf8ToWideLossy(made + "/client"));
    return made;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/app.cfg";
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  LoadAppCfg();
  g_mapAppCfg.Clear();
  unlink(path.c_str());
  return 0;
}
