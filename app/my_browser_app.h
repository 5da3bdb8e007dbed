#pragma once
// The client process from start to end: prepares the process, starts the
// browser layer, shows the main window behind the loading window, runs the
// message loop until the main window is gone, and tears everything down.
#include <string>
#include <vector>

class CMyBrowserApp {
 public:
  // The whole life of the process; answers its exit code.
  int InitInstance(const std::vector<std::wstring>& args);

 private:
  int RunBrowserProcess();
};
