/*
 * Checks that RegisterWindowMessageW gives one name the same identifier each time, inside the
 * registered range, and a different identifier to a different name. It also checks that a second
 * process gets the same identifier and can broadcast it to this process's window. Only registered
 * messages may be broadcast.
 */
#include "win32/registered_message.h"

#include <sys/wait.h>
#include <unistd.h>

#include "platform/win32/gui_fixture.h"
#include "win32/message_loop.h"

namespace {

using namespace win32;
using testing_support::GuiTest;

class RegisteredMessageTest : public GuiTest {};

TEST_F(RegisteredMessageTest, SameNameSameIdentifierInTheRegisteredRange) {
  const UINT show = RegisterWindowMessageW(L"RIdorClientTORV_Show_Message");
  EXPECT_GE(show, kRegisteredMessageFirst);
  EXPECT_LE(show, kRegisteredMessageLast);
  EXPECT_EQ(RegisterWindowMessageW(L"RIdorClientTORV_Show_Message"), show);
  EXPECT_NE(RegisterWindowMessageW(L"RIdorClientTORV_Exit_Message"), show);
  EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
}

TEST_F(RegisteredMessageTest, ABroadcastFromAnotherProcessReachesOurWindow) {
  const UINT show = RegisterWindowMessageW(L"RIdorClientTORV_Show_Message");
  std::vector<std::pair<WPARAM, LPARAM>> received;
  HWND hwnd = CreateWindowExW(0, L"main", WS_POPUP, -500, -500, 100, 100, nullptr,
                              [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                                if (m == show) received.emplace_back(w, l);
                                return DefWindowProcW(h, m, w, l);
                              });
  // Gives the loop time to take in the new window before the other process broadcasts.
  Pump(std::chrono::milliseconds(50));
  // The child's exit status is 0 only if its identifier equals the parent's and the broadcast
  // reached at least one recipient.
  const pid_t child = fork();
  if (child == 0) {
    // A second instance: its own X connection, its own registration.
    const UINT id = RegisterWindowMessageW(L"RIdorClientTORV_Show_Message");
    DWORD recipients = BSM_APPLICATIONS;
    _exit(id == show && BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, id, 7, -2) > 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The broadcast is posted, so it arrives only through this process's loop, after the child has
  // exited.
  ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received[0], (std::pair<WPARAM, LPARAM>{7, -2}));
  DestroyWindow(hwnd);
}

TEST_F(RegisteredMessageTest, OnlyRegisteredMessagesCanBeBroadcast) {
  DWORD recipients = BSM_APPLICATIONS;
  // WM_CLOSE lies outside the registered range, so the broadcast is refused with -1.
  EXPECT_EQ(BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, WM_CLOSE, 0, 0), -1);
}

}  // namespace
