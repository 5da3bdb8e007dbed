/*
 * Keeps each tray icon in a main-thread map under its owner window and id, together with its
 * backend, its balloon and its callback message. Calls from other threads are rerun on the main
 * thread. The backend and balloon report through a sink that looks the entry up again by key, so a
 * notice for a deleted icon goes nowhere, and one for an icon whose window is gone removes that
 * icon.
 */
#include "win32/tray.h"

#include <cassert>
#include <map>
#include <optional>
#include <utility>

#include "win32/code_page.h"
#include "win32/main_thread.h"
#include "win32/message_loop.h"
#include "win32/internal/tray_backend.h"
#include "win32/window.h"

namespace win32 {
namespace {

using detail::TrayBackend;
using detail::TrayBalloon;

// callback stays empty until an update carries NIF_MESSAGE; until then notices are dropped.
struct TrayEntry {
  std::unique_ptr<TrayBackend> backend;
  std::unique_ptr<TrayBalloon> balloon;
  std::optional<UINT> callback;
};

using Key = std::pair<HWND, UINT>;
std::map<Key, TrayEntry>& Icons() {  // main thread only
  static std::map<Key, TrayEntry> icons;
  return icons;
}

// Reports to the owner; an icon whose owner has gone removes itself, as the
// Windows taskbar drops such an icon when the pointer passes over it.
void Report(Key key, UINT notice) {
  auto it = Icons().find(key);
  if (it == Icons().end()) return;
  if (!IsWindow(key.first)) {
    // Removal waits for an idle callback because Report is reached through the entry's own backend
    // and balloon, which erasing now would destroy while they run; the heap copy of the key is the
    // callback's to free.
    g_idle_add(
        +[](gpointer data) -> gboolean {
          auto* gone = static_cast<Key*>(data);
          Icons().erase(*gone);
          delete gone;
          return G_SOURCE_REMOVE;
        },
        new Key(key));
    return;
  }
  if (it->second.callback) {
    PostMessageW(key.first, *it->second.callback, key.second, static_cast<LPARAM>(notice));
  }
}

void Apply(TrayEntry& entry, const NOTIFYICONDATAW& data) {
  if (data.uFlags & NIF_MESSAGE) entry.callback = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) entry.backend->SetImage(IconPixbuf(data.hIcon));
  if (data.uFlags & NIF_TIP) entry.backend->SetTip(WideToUtf8(data.szTip));
  if (data.uFlags & NIF_INFO) {
    // Every NIF_INFO update hides the shown balloon first (NIN_BALLOONHIDE only if one was up), so
    // an empty szInfo just removes it and a new text replaces it.
    entry.balloon->Hide(NIN_BALLOONHIDE);
    if (!data.szInfo.empty()) {
      entry.balloon->Show(WideToUtf8(data.szInfoTitle), WideToUtf8(data.szInfo));
    }
  }
}

BOOL NotifyOnMainThread(DWORD message, const NOTIFYICONDATAW& data) {
  assert(IsMainThread());
  const Key key{data.hWnd, data.uID};
  auto it = Icons().find(key);
  switch (message) {
    case NIM_ADD: {
      if (it != Icons().end() || !IsWindow(data.hWnd)) return FALSE_;
      // The sink holds only the key, not a reference into the entry, so it stays valid once the
      // entry is moved into the map.
      auto sink = [key](UINT notice) { Report(key, notice); };
      TrayEntry entry;
      entry.backend = detail::MakeStatusIconBackend(sink);
      if (!entry.backend) {
        entry.backend = detail::MakeIndicatorBackend(sink, WideToUtf8(data.szTip));
      }
      if (!entry.backend) return FALSE_;
      entry.balloon = std::make_unique<TrayBalloon>(sink);
      auto& added = Icons().emplace(key, std::move(entry)).first->second;
      Apply(added, data);
      return TRUE_;
    }
    case NIM_MODIFY:
      if (it == Icons().end()) return FALSE_;
      Apply(it->second, data);
      return TRUE_;
    case NIM_DELETE:
      if (it == Icons().end()) return FALSE_;
      it->second.balloon->Hide(NIN_BALLOONHIDE);
      Icons().erase(it);
      return TRUE_;
    default:
      return FALSE_;
  }
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, const NOTIFYICONDATAW* data) {
  if (!data) return FALSE_;
  if (IsMainThread()) return NotifyOnMainThread(message, *data);
  const NOTIFYICONDATAW copy = *data;
  return static_cast<BOOL>(detail::CallOnMainThread([message, copy] { return NotifyOnMainThread(message, copy); }));
}

BOOL SetTrayIconMenu(HWND hwnd, UINT id, HMENU menu) {
  if (!IsMainThread()) {
    return static_cast<BOOL>(
        detail::CallOnMainThread([hwnd, id, menu] { return static_cast<LRESULT>(SetTrayIconMenu(hwnd, id, menu)); }));
  }
  const auto it = Icons().find(Key{hwnd, id});
  if (it == Icons().end()) return FALSE_;
  GtkWidget* gtkMenu = detail::BuildCommandMenu(menu, hwnd);
  // Without a built menu the icon keeps the one it had.
  if (!gtkMenu) return FALSE_;
  it->second.backend->SetMenu(gtkMenu);
  return TRUE_;
}

bool IsTrayAvailable() {
  if (!IsMainThread()) {
    return detail::CallOnMainThread([] { return static_cast<LRESULT>(IsTrayAvailable()); }) != 0;
  }
  return detail::HasXEmbedTray() || detail::HasStatusNotifierWatcher();
}

}  // namespace win32
