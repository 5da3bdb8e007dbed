#pragma once
// Fixture of the tests that need the X server: GTK on the test's main thread,
// and a pump that runs the main loop until a condition holds.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "win32/window.h"

namespace testing_support {

class GuiTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    win32::InitMainThread();
  }

  // The limit only ends a wait that failed: generous, for a busy machine.
  template <class Predicate>
  static bool PumpUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (!g_main_context_iteration(nullptr, FALSE)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return true;
  }

  static void Pump(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
  }
};

}  // namespace testing_support
