#pragma once
// Fake USB keys for tests run under umockdev-wrapper: a umockdev test bed
// that takes the place of /sys and udev for this process, with USB CD-ROM
// drives and CCID smart-card readers plugged in and out (uevents that udev
// monitors receive). No root, no hardware.
#include <string>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace testing_support {

struct FakeKeyTexts {
  std::string vendor;  // as the device sends it, padding included
  std::string model;
  std::string revision;  // a drive's "1.00", a reader's bcdDevice "0100"
  std::string serial;
};

class FakeUsbKeys {
 public:
  // True when this process runs under umockdev-wrapper.
  static bool Available();

  FakeUsbKeys();
  ~FakeUsbKeys();
  FakeUsbKeys(const FakeUsbKeys&) = delete;
  FakeUsbKeys& operator=(const FakeUsbKeys&) = delete;

  // A key's USB device with a CD-ROM drive on it (a block device with its
  // SCSI parent at logical unit `lun`); answers the drive's sysfs path.
  std::string PlugCdRom(const FakeKeyTexts& texts, int lun = 0);
  // A CCID reader (a USB device with ID_SMARTCARD_READER=1); answers its path.
  std::string PlugReader(const FakeKeyTexts& texts);
  // A plain USB stick's disk, which is no key's interface.
  std::string PlugDisk(const FakeKeyTexts& texts);
  // The device goes (with what lies below it in sysfs) after a "remove"
  // uevent for it.
  void Unplug(const std::string& path);

 private:
  std::string Add(const char* subsystem, const std::string& name, const std::string& parent,
                  const char* const* attributes, const char* const* properties);

  UMockdevTestbed* m_bed = nullptr;
  int m_next = 1;
};

}  // namespace testing_support
