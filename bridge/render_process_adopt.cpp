// The web process's half of render_process_setup.h, in a file of its own:
// the browser side's half reaches the browser layer's start-up (and with it
// the front-end proxy and libcurl), which a web process must not load.
#include <cstdlib>

#include "bridge/render_process_setup.h"
#include "win32/code_page.h"
#include "win32/module.h"

bool AdoptHostExecutable() {
  const char* executable = std::getenv(kHostExecutableVariable);
  if (executable == nullptr || executable[0] != '/') return false;
  win32::SetHostExecutable(win32::Utf8ToWideLossy(executable));
  return true;
}
