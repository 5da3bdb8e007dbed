/*
 * Reloads the program config and reads the window's width and height, each falling back to its own
 * default when not above zero.
 */
#include "app/main_window_size.h"

#include "core/config_info.h"

namespace {

constexpr int kDefaultWidth = 1202;
constexpr int kDefaultHeight = 802;

}  // namespace

MainWindowSize ReadMainWindowSize() {
  g_programConfig->Load();
  const int width = g_programConfig->GetNumber(ConfigKey::WindowWidth);
  const int height = g_programConfig->GetNumber(ConfigKey::WindowHeight);
  return {width > 0 ? width : kDefaultWidth, height > 0 ? height : kDefaultHeight};
}
