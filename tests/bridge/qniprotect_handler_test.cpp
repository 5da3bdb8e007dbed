// The QniProtect handler's threads without a page: its poll thread and
// uninstall worker end with it, however they are busy, and touch nothing of
// it afterwards (run under the asan preset too).
#include "bridge/qn_cef_v8_qniprotect_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(QniProtectHandlerTest, DestroyingTheHandlerWhilePollBlocksEndsAtOnce) {
  for (int round = 0; round < 20; ++round) {
    CefRefPtr<QnCefV8QniProtectHandler> handler(new QnCefV8QniProtectHandler());
    // Without a change the library's Poll would hold the poll thread for
    // half a minute.
    handler->Library().SetPollTimeout(30s);
    handler->Library().InitInstance("pwd");
    handler->SetFocusedField("pwd", 1);
    handler->Library().InputCharacter(U'a');
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 * 5));
    const auto start = Clock::now();
    handler = nullptr;
    EXPECT_LT(Clock::now() - start, 2s) << round;
  }
}

TEST(QniProtectHandlerTest, DestroyingTheHandlerWithNothingFocusedEndsAtOnce) {
  CefRefPtr<QnCefV8QniProtectHandler> handler(new QnCefV8QniProtectHandler());
  std::this_thread::sleep_for(20ms);
  const auto start = Clock::now();
  handler = nullptr;
  EXPECT_LT(Clock::now() - start, 500ms);
}

TEST(QniProtectHandlerTest, KillFocusEndsThePollingOfTheField) {
  CefRefPtr<QnCefV8QniProtectHandler> handler(new QnCefV8QniProtectHandler());
  handler->Library().InitInstance("pwd");
  handler->SetFocusedField("pwd", 1);
  EXPECT_TRUE(handler->Library().InputCharacter(U'a'));
  handler->KillFocus();
  // The library's focus went with the handler's.
  EXPECT_FALSE(handler->Library().InputCharacter(U'b'));
  EXPECT_EQ(handler->Library().GetLength("pwd"), 1);
}

TEST(QniProtectHandlerTest, DisabledKeyboardNeverFocusesAField) {
  testing_support::WriteFile(testing_support::SandboxRoot() + "/registry.ini",
                             "[SOFTWARE\\TORV\\Ridor]\nDisableKeyboard=true\n");
  CefRefPtr<QnCefV8QniProtectHandler> handler(new QnCefV8QniProtectHandler());
  handler->Library().InitInstance("pwd");
  handler->SetFocusedField("pwd", 1);
  EXPECT_FALSE(handler->Library().InputCharacter(U'a'));
  testing_support::WriteFile(testing_support::SandboxRoot() + "/registry.ini", "");
}

}  // namespace
