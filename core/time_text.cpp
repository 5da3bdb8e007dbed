#include "core/time_text.h"

#include <chrono>
#include <cstdio>

#include "win32/system_time.h"

std::string GetLocalTimeString() {
  const win32::SYSTEMTIME t = win32::GetLocalTime();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond, t.wMilliseconds);
  return buffer;
}

std::string GetEpochMillisString() {
  // Taken from the system clock itself: reading the local time back through a
  // local-time conversion without daylight saving is an hour off in summer.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long millis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return std::to_string(millis);
}
