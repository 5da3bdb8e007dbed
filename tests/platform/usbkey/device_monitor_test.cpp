// Arrival and removal of fake keys reach the monitor's receiver on its own
// thread; other USB devices and a stopped monitor do not.
#include "usbkey/device_monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "support/fake_usb_keys.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FakeUsbKeys;
using usbkey::CDeviceMonitor;
using Change = CDeviceMonitor::Change;

// SetUp starts the monitor with a receiver that records each change under lock_ and checks that it
// runs on a thread other than the test's.
class DeviceMonitorTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!FakeUsbKeys::Available()) GTEST_SKIP() << "not under umockdev-wrapper";
    keys_.emplace();
    ASSERT_TRUE(monitor_.Start([this](Change change) {
      EXPECT_NE(std::this_thread::get_id(), testThread_);
      std::lock_guard lock(lock_);
      changes_.push_back(change);
    }));
  }

  // The changes seen once `count` came or a while passed.
  std::vector<Change> Changes(std::size_t count) {
    // Polls up to 200 times 10 ms, about two seconds, then returns whatever came, so a missing
    // change fails the comparison instead of hanging; Changes(0) returns at once.
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard lock(lock_);
        if (changes_.size() >= count) break;
      }
      std::this_thread::sleep_for(10ms);
    }
    std::lock_guard lock(lock_);
    return changes_;
  }

  std::optional<FakeUsbKeys> keys_;
  // Set when the fixture is built, which happens on the test's thread.
  const std::thread::id testThread_ = std::this_thread::get_id();
  std::mutex lock_;
  std::vector<Change> changes_;
  // Declared last, so it is destroyed before lock_ and changes_, which its receiver uses.
  CDeviceMonitor monitor_;
};

TEST_F(DeviceMonitorTest, PlugAndUnplugOfADriveAndAReader) {
  const std::string drive = keys_->PlugCdRom({"FT", "IS3KKEYE76515F0", "1.00", "1"});
  EXPECT_EQ(Changes(1), std::vector<Change>{Change::kArrival});
  const std::string reader = keys_->PlugReader({"FT", "IS3KKEYE76515F0", "0100", "1"});
  EXPECT_EQ(Changes(2), (std::vector<Change>{Change::kArrival, Change::kArrival}));
  keys_->Unplug(drive);
  keys_->Unplug(reader);
  EXPECT_EQ(Changes(4), (std::vector<Change>{Change::kArrival, Change::kArrival, Change::kRemoval, Change::kRemoval}));
}

TEST_F(DeviceMonitorTest, OtherDevicesAreNotReported) {
  const std::string disk = keys_->PlugDisk({"SanDisk", "Cruzer", "1.00", "2"});
  keys_->Unplug(disk);
  // Changes(0) does not wait, so this pause gives any wrongly reported change time to arrive.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(Changes(0).empty());
}

TEST_F(DeviceMonitorTest, AStoppedMonitorReportsNothing) {
  // Stopped before plugging, so the drive's arrival must not reach the receiver.
  monitor_.Stop();
  EXPECT_FALSE(monitor_.Running());
  keys_->PlugCdRom({"FT", "IS3KKEYE76515F0", "1.00", "3"});
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(Changes(0).empty());
}

}  // namespace
