// Session notifications against stand-ins on private buses: logind's Lock
// and Unlock of the caller's session on the system bus, the screen saver's
// ActiveChanged on the session bus, and a window that left hears nothing.
#include "win32/session_notification.h"

#include <memory>
#include <optional>
#include <vector>

#include "platform/win32/gui_fixture.h"
#include "support/private_bus.h"
#include "support/session_lock_stand_in.h"
#include "win32/message_loop.h"

namespace {

using namespace win32;
using testing_support::PrivateBus;
using testing_support::SessionLockStandIn;

class SessionNotificationTest : public testing_support::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    window_ = CreateWindowExW(0, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, [this](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
      if (m == WM_WTSSESSION_CHANGE) heard_.push_back(w);
      return 0;
    });
  }
  void TearDown() override {
    if (window_) {
      WTSUnRegisterSessionNotification(window_);
      DestroyWindow(window_);
    }
  }
  bool Heard(std::vector<WPARAM> expected) {
    const bool came = PumpUntil([&] { return heard_.size() >= expected.size(); });
    Pump(std::chrono::milliseconds(50));
    return came && heard_ == expected;
  }

  HWND window_ = nullptr;
  std::vector<WPARAM> heard_;
};

TEST_F(SessionNotificationTest, LogindLockAndUnlockOfTheOwnSessionReachTheWindow) {
  PrivateBus system("DBUS_SYSTEM_BUS_ADDRESS");
  SessionLockStandIn logind(system.Address(), SessionLockStandIn::Kind::kLogind);
  ASSERT_TRUE(WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION));
  ASSERT_TRUE(PumpUntil([] { return IsWatchingSessionLock(); }));
  EXPECT_EQ(logind.SessionQueries(), 1);
  logind.SendLock();
  logind.SendUnlock();
  EXPECT_TRUE(Heard({WTS_SESSION_LOCK, WTS_SESSION_UNLOCK}));
}

TEST_F(SessionNotificationTest, TheScreenSaverOnTheSessionBusLocksAndUnlocks) {
  PrivateBus session("DBUS_SESSION_BUS_ADDRESS");
  SessionLockStandIn saver(session.Address(), SessionLockStandIn::Kind::kScreenSaver);
  ASSERT_TRUE(WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION));
  ASSERT_TRUE(PumpUntil([] { return IsWatchingScreenSaver(); }));
  saver.SendLock();
  saver.SendUnlock();
  EXPECT_TRUE(Heard({WTS_SESSION_LOCK, WTS_SESSION_UNLOCK}));
}

// The buses are reached from the idle loop: a watch given up before that,
// and made again, reaches them once, so a lock is told once.
TEST_F(SessionNotificationTest, AWatchMadeAgainBeforeTheBusesAreReachedHearsEachSignalOnce) {
  PrivateBus system("DBUS_SYSTEM_BUS_ADDRESS");
  SessionLockStandIn logind(system.Address(), SessionLockStandIn::Kind::kLogind);
  ASSERT_TRUE(WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION));
  ASSERT_TRUE(WTSUnRegisterSessionNotification(window_));
  ASSERT_TRUE(WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION));
  ASSERT_TRUE(PumpUntil([] { return IsWatchingSessionLock(); }));
  Pump(std::chrono::milliseconds(100));
  logind.SendLock();
  EXPECT_TRUE(Heard({WTS_SESSION_LOCK}));
}

TEST_F(SessionNotificationTest, AWindowThatLeftHearsNothingAndMissingBusesAreNoFailure) {
  PrivateBus system("DBUS_SYSTEM_BUS_ADDRESS");
  SessionLockStandIn logind(system.Address(), SessionLockStandIn::Kind::kLogind);
  // The sandbox has no session bus: only the system bus is heard.
  ASSERT_TRUE(WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION));
  ASSERT_TRUE(PumpUntil([] { return IsWatchingSessionLock(); }));
  EXPECT_FALSE(IsWatchingScreenSaver());
  ASSERT_TRUE(WTSUnRegisterSessionNotification(window_));
  EXPECT_FALSE(WTSUnRegisterSessionNotification(window_));
  EXPECT_FALSE(IsWatchingSessionLock());
  logind.SendLock();
  Pump(std::chrono::milliseconds(200));
  EXPECT_TRUE(heard_.empty());
  EXPECT_FALSE(WTSRegisterSessionNotification(nullptr, NOTIFY_FOR_THIS_SESSION));
}

}  // namespace
