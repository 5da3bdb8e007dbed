/*
 * Starts the USB device monitor with a callback that turns each arrival or removal into a
 * WM_DEVICECHANGE for the window.
 */
#include "app/ukey_watch.h"

#include "core/logger.h"
#include "win32/message_codes.h"
#include "win32/message_loop.h"

bool CUkeyWatch::Start(win32::HWND window) {
  const bool started = m_monitor.Start([window](usbkey::CDeviceMonitor::Change change) {
    // The callback runs on the monitor's thread, so the message is posted rather than handled
    // here.
    win32::PostMessageW(
        window, win32::WM_DEVICECHANGE,
        change == usbkey::CDeviceMonitor::Change::kArrival ? win32::DBT_DEVICEARRIVAL : win32::DBT_DEVICEREMOVECOMPLETE,
        0);
  });
  if (!started) WriteLog(L"CUkeyWatch::Start", L"USB devices cannot be watched: no device changes");
  return started;
}
