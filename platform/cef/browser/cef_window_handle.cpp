#include "cef/browser/cef_window_handle.h"

#include <string>

#include "win32/code_page.h"
#include "win32/window.h"

namespace cef_internal {

namespace {

void OnWidgetDestroyed(GtkWidget*, gpointer hwnd) {
  // Harmless when the window's own destruction destroyed the widget: the
  // window is gone from the table by then.
  win32::DestroyWindow(static_cast<win32::HWND>(hwnd));
}

}  // namespace

cef_window_handle_t PlaceChildWindow(cef_window_handle_t parent, GtkWidget* child, const CefRect& rect) {
  const win32::RECT place{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
  const win32::HWND hwnd = win32::CreateWidgetWindow(parent, child, place);
  if (hwnd) g_signal_connect(child, "destroy", G_CALLBACK(OnWidgetDestroyed), hwnd);
  return hwnd;
}

cef_window_handle_t MakeTopLevelWindow(const std::string& title, int width, int height) {
  return win32::CreateWindowExW(0, win32::Utf8ToWideLossy(title), win32::WS_OVERLAPPEDWINDOW | win32::WS_VISIBLE,
                                win32::CW_USEDEFAULT, win32::CW_USEDEFAULT, width, height, nullptr, {});
}

}  // namespace cef_internal
