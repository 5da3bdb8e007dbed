// Skin XML: the skins are embedded, but the builder also reads whatever a
// skin archive holds. Controls are GTK widgets, so this needs a display
// (run it under Xvfb, README.md).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "dui/control_ui.h"
#include "dui/dialog_builder.h"
#include "dui/paint_manager_ui.h"
#include "win32/window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    win32::InitMainThread();
    return true;
  }();
  (void)ready;
  dui::CDialogBuilder builder;
  dui::CPaintManagerUI manager;
  std::unique_ptr<dui::CControlUI> root(
      builder.Create(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, &manager));
  return 0;
}
