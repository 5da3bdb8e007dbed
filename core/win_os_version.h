#pragma once
// The running system's generation code, and the WOW64 questions the driver
// installer and the restart ask.
#include "win32/scalar_types.h"

class CWinOSVersion {
 public:
  // 1 Win32s; 2, 3 Windows 95 family; 4 NT 3/4; 5 NT 5.0 ... 11 NT 6.3;
  // 12 NT 6.4 or 10.0. Other versions leave the code as it was.
  enum {
    Win32s = 1,
    Win95 = 2,
    Win98 = 3,
    Nt4 = 4,
    Win2000 = 5,
    WinXp = 6,
    Win2003 = 7,
    Vista = 8,
    Win7 = 9,
    Win8 = 10,
    Win81 = 11,
    Win10 = 12
  };

  virtual ~CWinOSVersion() = default;

  // Sets m_osCode from the system's version.
  void GetOSVersion();
  static win32::BOOL IsWow64();
  static win32::BOOL EnableFsRedirection(win32::BOOL enable);

  int m_osCode = 0;
};
