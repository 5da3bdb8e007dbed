#pragma once
// USB keys coming and going reach a window as WM_DEVICECHANGE (wParam
// DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE), posted from the device
// monitor's thread: the device notifications the main window gets.
#include "usbkey/device_monitor.h"
#include "win32/window_handles.h"

class CUkeyWatch {
 public:
  // False when the devices cannot be watched (the window then hears of no
  // change; the client works on).
  bool Start(win32::HWND window);
  // No message is posted after this returns.
  void Stop() { m_monitor.Stop(); }

 private:
  usbkey::CDeviceMonitor m_monitor;
};
