#include "win32/internal/window_table.h"

#include <cassert>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "win32/crash_handler.h"

namespace win32::detail {
namespace {

// A window procedure is the system's code called from the queue: an
// exception leaving it ends the process here, with the message it handled,
// instead of going on into the loop or to a waiting sender.
LRESULT CallProc(const WindowRecord& record, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return record.proc(hwnd, message, wParam, lParam);
  } catch (...) {
    char place[64];
    std::snprintf(place, sizeof place, "the window procedure of message 0x%04x", message);
    EndOnEscapedException(place);
  }
}

std::mutex g_tableMutex;
std::unordered_map<HWND, std::shared_ptr<WindowRecord>> g_windows;
std::uintptr_t g_nextHandle = 0x10000;
// A poster's kept owner queues, one per slot picked by the handle (handles
// step by 4).
struct KeptOwner {
  HWND hwnd = nullptr;
  std::uint32_t forgotten = 0;
  std::shared_ptr<ThreadQueue> queue;
};
struct KeptOwners {
  bool inUse = false;  // a post through a kept queue is under way (its drop may post)
  KeptOwner slots[4];
};
thread_local KeptOwners t_owners;

std::size_t SlotOf(HWND hwnd) { return (reinterpret_cast<std::uintptr_t>(hwnd) >> 2) & 3; }

}  // namespace

[[gnu::hot]] bool PostToWindow(HWND hwnd, PostedMessage& message) {
  auto& kept = t_owners;
  KeptOwner& slot = kept.slots[SlotOf(hwnd)];
  if (hwnd && slot.hwnd == hwnd && !kept.inUse) {
    kept.inUse = true;
    const auto result = slot.queue->PostIfUnchanged(message, slot.forgotten);
    kept.inUse = false;
    if (result != ThreadQueue::PostResult::kStale) return result == ThreadQueue::PostResult::kPosted;
  }
  auto record = FindWindow(hwnd);
  if (!record) {
    message.Drop();
    return false;
  }
  std::shared_ptr<ThreadQueue> queue = record->owner;
  if (!kept.inUse) {
    // The count is read before the window is looked up again: a window
    // forgotten after that moves it, one forgotten before is no longer found.
    const auto forgotten = queue->Forgotten();
    if (FindWindow(hwnd)) {
      slot.hwnd = hwnd;
      slot.forgotten = forgotten;
      slot.queue = queue;
    } else {
      slot.hwnd = nullptr;
    }
  }
  return queue->Post(message);
}

[[gnu::hot]] std::shared_ptr<WindowRecord> FindOwnWindow(ThreadQueue& queue, HWND hwnd) {
  assert(queue.IsCurrent());
  if (WindowRecord* record = queue.KeptWindow(); record && record->handle == hwnd) {
    return record->shared_from_this();
  }
  auto record = FindWindow(hwnd);
  // Only this thread's windows: only this thread forgets them.
  if (record && record->owner.get() == &queue) queue.KeepWindow(record.get());
  return record;
}

HWND AddWindow(std::shared_ptr<WindowRecord> record) {
  std::lock_guard lock(g_tableMutex);
  // Handles are never reused, so a message for a window that is gone cannot
  // reach a newer one.
  g_nextHandle += 4;
  record->handle = reinterpret_cast<HWND>(g_nextHandle);
  g_windows.emplace(record->handle, record);
  return record->handle;
}

std::shared_ptr<WindowRecord> FindWindow(HWND hwnd) {
  std::lock_guard lock(g_tableMutex);
  auto it = g_windows.find(hwnd);
  return it == g_windows.end() ? nullptr : it->second;
}

void RemoveWindow(HWND hwnd) {
  std::lock_guard lock(g_tableMutex);
  g_windows.erase(hwnd);
}

std::vector<std::shared_ptr<WindowRecord>> AllWindows() {
  std::lock_guard lock(g_tableMutex);
  std::vector<std::shared_ptr<WindowRecord>> all;
  all.reserve(g_windows.size());
  for (auto& [handle, record] : g_windows) all.push_back(record);
  return all;
}

std::shared_ptr<WindowRecord> FindWindowByWidget(GtkWidget* widget) {
  std::lock_guard lock(g_tableMutex);
  for (; widget; widget = gtk_widget_get_parent(widget)) {
    for (auto& [handle, record] : g_windows) {
      if (record->widget == widget) return record;
    }
  }
  return nullptr;
}

LRESULT DeliverMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* delivered) {
  auto record = FindOwnWindow(ThreadQueue::CurrentRef(), hwnd);
  if (delivered) *delivered = record != nullptr;
  if (!record) return 0;
  assert(record->owner->IsCurrent());
  if (!record->proc) return DefWindowProcW(hwnd, message, wParam, lParam);
  return CallProc(*record, hwnd, message, wParam, lParam);
}

[[gnu::hot]] void DispatchPosted(ThreadQueue& queue, PostedMessage& message) {
  MSG& msg = message.msg;
  // The target's record, found once: it is looked up again only when a
  // filter ran (a filter may have destroyed the window).
  std::shared_ptr<WindowRecord> target;
  bool filtered = false;
  for (HWND hwnd = msg.hwnd; hwnd;) {
    auto record = hwnd == msg.hwnd ? FindOwnWindow(queue, hwnd) : FindWindow(hwnd);
    if (!record) break;
    if (hwnd == msg.hwnd) target = record;
    // A filter that consumes a message takes over its lParam object. The
    // filters are copied (one may remove itself) only when there are any.
    if (!record->filters.empty()) {
      const auto filters = record->filters;
      filtered = true;
      for (const auto& [cookie, filter] : filters) {
        if (filter(msg)) return;
      }
    }
    hwnd = record->parent;
  }
  if (filtered || !target) {
    bool delivered = false;
    DeliverMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam, &delivered);
    if (!delivered) message.Drop();
    return;
  }
  assert(target->owner->IsCurrent());
  if (!target->proc) {
    DefWindowProcW(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  } else {
    CallProc(*target, msg.hwnd, msg.message, msg.wParam, msg.lParam);
  }
}

}  // namespace win32::detail
