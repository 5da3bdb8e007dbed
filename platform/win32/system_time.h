#pragma once
// SYSTEMTIME and GetLocalTime: the broken-down local time with milliseconds.
#include <cstdint>

namespace win32 {

struct SYSTEMTIME {
  std::uint16_t wYear = 0;
  std::uint16_t wMonth = 0;
  std::uint16_t wDayOfWeek = 0;
  std::uint16_t wDay = 0;
  std::uint16_t wHour = 0;
  std::uint16_t wMinute = 0;
  std::uint16_t wSecond = 0;
  std::uint16_t wMilliseconds = 0;
};

SYSTEMTIME GetLocalTime();

}  // namespace win32
