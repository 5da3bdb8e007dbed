// The client's entry point.
#include <string>
#include <vector>

#include "app/my_browser_app.h"
#include "resources/embedded.h"
#include "win32/code_page.h"

int main(int argc, char** argv) {
  resources::InstallEmbedded();
  std::vector<std::wstring> args;
  // Every argument, argv[0] included, becomes a wide string; InitInstance gets the list, and its
  // result is the exit code.
  for (int i = 0; i < argc; ++i) args.push_back(win32::Utf8ToWideLossy(argv[i]));
  CMyBrowserApp app;
  return app.InitInstance(args);
}
