#pragma once
// The input-protection drivers' state, as the main window's driver check asks
// for it at every show of the main page. The protection of this client lives
// in its own library (platform/iprotect) and no kernel driver takes part, so
// the client's answer is always "nothing to install"; the other states are
// those a driver package would report, which tests give through their own
// implementation.

// What the check found. 1 (restart) is known to the check but not reported.
enum DriverState {
  DRIVER_STATE_OK = 0,
  DRIVER_STATE_RESTART = 1,
  DRIVER_STATE_REBOOT = 2,
  DRIVER_STATE_NO_PERMISSION = 3,
};

class IInputProtectDrivers {
 public:
  virtual ~IInputProtectDrivers() = default;
  // Checks, installs or refreshes the drivers; a DriverState (any other
  // number counts as DRIVER_STATE_OK). Runs on the driver-check thread.
  virtual int InstallInputProtectDrivers() = 0;
};

// The client's own: nothing to install.
class CNoInputProtectDrivers : public IInputProtectDrivers {
 public:
  int InstallInputProtectDrivers() override { return DRIVER_STATE_OK; }
};
