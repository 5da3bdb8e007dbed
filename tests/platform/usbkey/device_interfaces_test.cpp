// The present keys' interfaces read from udev, with fake keys of umockdev:
// USB CD-ROM drives and smart-card readers, not other USB disks.
#include "usbkey/device_interfaces.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/fake_usb_keys.h"

namespace {

using testing_support::FakeUsbKeys;
using usbkey::InterfaceClass;
using usbkey::PresentDeviceInterfaces;

// The fixture skips unless run under umockdev-wrapper; keys_ is optional so the fake keys are made
// only after that check.
class DeviceInterfacesTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!FakeUsbKeys::Available()) GTEST_SKIP() << "not under umockdev-wrapper";
    keys_.emplace();
  }
  std::optional<FakeUsbKeys> keys_;
};

// A failed read (nullopt) is counted as a failure but yields an empty list so the test's
// comparisons still run.
std::vector<std::wstring> Present(InterfaceClass interfaceClass) {
  std::optional<std::vector<std::wstring>> paths = PresentDeviceInterfaces(interfaceClass);
  EXPECT_TRUE(paths.has_value());
  return paths.value_or(std::vector<std::wstring>{});
}

TEST_F(DeviceInterfacesTest, NoDevicesNoInterfaces) {
  EXPECT_TRUE(Present(InterfaceClass::kCdRom).empty());
  EXPECT_TRUE(Present(InterfaceClass::kSmartCardReader).empty());
}

// The plain USB disk gives no path, and the reader's path repeats the drive's identity fields,
// lower-cased serial included, under the reader's suffix.
TEST_F(DeviceInterfacesTest, AKeysDriveAndReaderGiveTheVendorsPaths) {
  keys_->PlugCdRom({"FT      ", "IS3KKEYE76515F0 ", "1.00", "0123AB"});
  keys_->PlugReader({"FT", "IS3KKEYE76515F0", "0100", "0123AB"});
  keys_->PlugDisk({"SanDisk ", "Cruzer Blade    ", "1.00", "4C53"});
  EXPECT_EQ(Present(InterfaceClass::kCdRom),
            std::vector<std::wstring>{L"\\\\?\\usbstor#cdrom&ven_ft&prod_is3kkeye76515f0&rev_1.00#0123ab&0"
                                      L"#{53f56308-b6bf-11d0-94f2-00a0c91efb8b}"});
  EXPECT_EQ(Present(InterfaceClass::kSmartCardReader),
            std::vector<std::wstring>{L"\\\\?\\usbstor#cdrom&ven_ft&prod_is3kkeye76515f0&rev_1.00#0123ab&0"
                                      L"#{50dd5230-ba8a-11d1-bf5d-0000f805f530}"});
}

TEST_F(DeviceInterfacesTest, TheLogicalUnitComesFromTheScsiDevice) {
  // The second argument is the logical unit, which shows up after the "&" that follows the serial.
  keys_->PlugCdRom({"JANSH", "ET OKEY157CD443", "1.00", "77"}, 2);
  const std::vector<std::wstring> paths = Present(InterfaceClass::kCdRom);
  ASSERT_EQ(paths.size(), 1u);
  // The path's size is streamed on failure instead of the wide string itself.
  EXPECT_NE(paths[0].find(L"et_okey157cd443&rev_1.00#77&2#"), std::wstring::npos) << paths[0].size();
}

// Unplugging a drive removes its interface from the next query.
TEST_F(DeviceInterfacesTest, AnUnpluggedDriveIsGone) {
  const std::string drive = keys_->PlugCdRom({"USBDISK", "COMPOSITE TOKEN", "1.00", "5"});
  EXPECT_EQ(Present(InterfaceClass::kCdRom).size(), 1u);
  keys_->Unplug(drive);
  EXPECT_TRUE(Present(InterfaceClass::kCdRom).empty());
}

}  // namespace
