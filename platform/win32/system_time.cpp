/*
 * Reads the realtime clock once and splits it into local calendar fields, so the milliseconds and
 * the seconds come from the same instant.
 */
#include "win32/system_time.h"

#include <sys/time.h>
#include <time.h>

namespace win32 {

SYSTEMTIME GetLocalTime() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  SYSTEMTIME st;
  // struct tm counts years from 1900 and months from 0: tm_mon 0 becomes wMonth 1.
  st.wYear = static_cast<std::uint16_t>(local.tm_year + 1900);
  st.wMonth = static_cast<std::uint16_t>(local.tm_mon + 1);
  st.wDayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
  st.wDay = static_cast<std::uint16_t>(local.tm_mday);
  st.wHour = static_cast<std::uint16_t>(local.tm_hour);
  st.wMinute = static_cast<std::uint16_t>(local.tm_min);
  st.wSecond = static_cast<std::uint16_t>(local.tm_sec);
  st.wMilliseconds = static_cast<std::uint16_t>(now.tv_nsec / 1000000);
  return st;
}

}  // namespace win32
