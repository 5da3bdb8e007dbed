// A broken connection to the X server ends nothing by itself: the program's
// own end runs, and when its loop cannot get to it (the main thread caught in
// Xlib, as libX11 loops for good sending a request larger than its buffer on
// a broken connection), the end that needs no X server runs after the grace.
#include "win32/x_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/daemon_process.h"
#include "support/in_child.h"
#include "support/temp_dir.h"
#include "win32/internal/x_display.h"

// Last: Xlib's macros would rename words of the headers above.
#include <X11/Xatom.h>

namespace {

using namespace std::chrono_literals;

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

constexpr int kLostFromTheLoop = 43;
constexpr int kEndedAfterTheGrace = 42;
constexpr int kNoEnd = 1;

TEST(XServerLoss, AMainThreadCaughtInXlibAfterTheBreakStillEndsAfterTheGrace) {
  testing_support::TempDir folder;
  const std::string log = folder.File("xvfb.log");
  testing_support::DaemonProcess xvfb;
  xvfb.Start({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"}, log);
  std::string display;
  for (int i = 0; i < 1000 && display.empty(); ++i) {
    std::istringstream lines(ReadText(log));
    for (std::string line; std::getline(lines, line) && lines.good();) {
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) display = ":" + line;
    }
    if (display.empty()) std::this_thread::sleep_for(20ms);
  }
  ASSERT_FALSE(display.empty()) << ReadText(log);

  int ready[2];
  int go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  std::thread breaker([&] {
    char byte = 0;
    if (read(ready[0], &byte, 1) == 1) xvfb.Stop();
    (void)!write(go[1], "g", 1);
  });
  const int result = testing_support::InChildWithin(60s, [&] {
    signal(SIGPIPE, SIG_IGN);
    setenv("DISPLAY", display.c_str(), 1);
    win32::WatchXServerLoss([] { _exit(kLostFromTheLoop); }, [] { _exit(kEndedAfterTheGrace); }, 300ms);
    win32::detail::XDisplayLock x;
    if (!x.Get()) return 2;
    const Window root = DefaultRootWindow(x.Get());
    XSync(x.Get(), False);
    (void)!write(ready[1], "r", 1);
    char byte = 0;
    if (read(go[0], &byte, 1) != 1) return 3;
    // A property far larger than Xlib's buffer, on a connection whose server
    // is gone; no loop runs in this process, so only the grace can end it.
    const std::vector<long> data(1 << 20, 7);
    XChangeProperty(x.Get(), root, XInternAtom(x.Get(), "RIDOR_TEST", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    XSync(x.Get(), False);
    std::this_thread::sleep_for(10s);
    return kNoEnd;
  });
  breaker.join();
  EXPECT_EQ(result, kEndedAfterTheGrace);
}

}  // namespace
