/*
 * Keeps one process-wide Settings under a mutex; readers get a copy, so a later set never changes
 * settings already taken.
 */
#include "isign/settings.h"

#include <mutex>

namespace isign {
namespace {

std::mutex g_mutex;
Settings& Stored() {
  static auto* settings = new Settings;
  return *settings;
}

}  // namespace

void SetDefaultSettings(const Settings& settings) {
  std::lock_guard lock(g_mutex);
  Stored() = settings;
}

Settings DefaultSettings() {
  std::lock_guard lock(g_mutex);
  return Stored();
}

}  // namespace isign
