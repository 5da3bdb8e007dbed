#pragma once
// The two sources of the machine fingerprint.
#include <string>

class CFingerMark {
 public:
  virtual ~CFingerMark() = default;

  // The hardware addresses of the Ethernet adapters that are neither virtual
  // nor loopback, in the system's order, as upper-case hex with a "," between
  // addresses; at most 48 address bytes.
  std::wstring GetMacAddress();
  // The first physical disk's ATA serial number without blanks or NULs (at
  // most 20 characters); "" when it cannot be read.
  std::wstring GetDiskSerial();
};
