#pragma once
// Helpers shared by the window source files.
#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "win32/internal/window_table.h"

namespace win32::detail {

// Runs `body` with the window's record on its owner thread; 0 when the window
// is gone.
template <class Body>
LRESULT OnOwnerThread(HWND hwnd, Body body) {
  return CallOnWindowThread(hwnd, [hwnd, body]() -> LRESULT {
    auto record = FindWindow(hwnd);
    return record ? static_cast<LRESULT>(body(*record)) : 0;
  });
}

inline std::string ToUtf8(std::wstring_view text) {
  gchar* utf8 = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(text.data()), static_cast<glong>(text.size()), nullptr,
                               nullptr, nullptr);
  std::string result = utf8 ? utf8 : "";
  g_free(utf8);
  return result;
}

inline bool IsTopLevel(const WindowRecord& record) { return record.widget && GTK_IS_WINDOW(record.widget); }

inline LPARAM MakeLParam(int low, int high) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) |
                             static_cast<std::uint32_t>(low & 0xFFFF));
}

// Sends WM_MOVE / WM_SIZE for a changed rectangle.
void NotifyGeometry(WindowRecord& record, const RECT& before);
// Connects the GTK signals of a new top-level window.
void ConnectTopLevelSignals(WindowRecord& record);
// Called when a top-level window has its X window (registered messages).
void OnTopLevelRealized(WindowRecord& record);

}  // namespace win32::detail
