#include "win32/internal/window_table.h"

#include <atomic>
#include <cassert>
#include <mutex>
#include <unordered_map>

namespace win32::detail {
namespace {

std::mutex g_tableMutex;
std::unordered_map<HWND, std::shared_ptr<WindowRecord>> g_windows;
std::uintptr_t g_nextHandle = 0x10000;
// On a cache line of its own: every post reads it, only a removal writes it.
struct alignas(64) RemovalCount {
  std::atomic<std::uint64_t> value{0};
};
RemovalCount g_removals;

// A poster's kept owner queues, one per slot picked by the handle (handles
// step by 4).
struct KeptOwner {
  HWND hwnd = nullptr;
  std::uint64_t removals = 0;
  std::shared_ptr<ThreadQueue> queue;
};
struct KeptOwners {
  KeptOwner slots[4];
  bool pinned = false;
};
thread_local KeptOwners t_owners;

std::size_t SlotOf(HWND hwnd) { return (reinterpret_cast<std::uintptr_t>(hwnd) >> 2) & 3; }

struct KeptWindow {
  HWND hwnd = nullptr;
  std::uint64_t removals = 0;
  std::weak_ptr<WindowRecord> record;
};
thread_local KeptWindow t_window;

}  // namespace

std::uint64_t WindowRemovals() { return g_removals.value.load(std::memory_order_acquire); }

OwnerQueue::OwnerQueue(HWND hwnd) {
  if (!hwnd) return;
  auto& kept = t_owners;
  const auto removals = WindowRemovals();
  if (kept.pinned) {
    // An outer look-up of this thread uses the kept queues: look up and hold.
    if (auto record = FindWindow(hwnd)) held_ = record->owner;
    queue_ = held_.get();
    return;
  }
  KeptOwner& slot = kept.slots[SlotOf(hwnd)];
  if (slot.hwnd != hwnd || slot.removals != removals) {
    // Read before the look-up: a removal during it shows at the next check.
    auto record = FindWindow(hwnd);
    if (!record) return;
    slot.hwnd = hwnd;
    slot.removals = removals;
    slot.queue = record->owner;
  }
  queue_ = slot.queue.get();
  kept.pinned = pinned_ = true;
}

OwnerQueue::~OwnerQueue() {
  if (pinned_) t_owners.pinned = false;
}

std::shared_ptr<WindowRecord> FindWindowCached(HWND hwnd) {
  auto& kept = t_window;
  const auto removals = WindowRemovals();
  if (hwnd && kept.hwnd == hwnd && kept.removals == removals) {
    if (auto record = kept.record.lock()) return record;
  }
  auto record = FindWindow(hwnd);
  if (record) {
    kept.hwnd = hwnd;
    kept.removals = removals;
    kept.record = record;
  }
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
  if (g_windows.erase(hwnd) > 0) g_removals.value.fetch_add(1, std::memory_order_release);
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
  auto record = FindWindowCached(hwnd);
  if (delivered) *delivered = record != nullptr;
  if (!record) return 0;
  assert(record->owner->IsCurrent());
  if (!record->proc) return DefWindowProcW(hwnd, message, wParam, lParam);
  return record->proc(hwnd, message, wParam, lParam);
}

void DispatchPosted(PostedMessage& message) {
  MSG& msg = message.msg;
  // The target's record, found once: it is looked up again only when a
  // filter ran (a filter may have destroyed the window).
  std::shared_ptr<WindowRecord> target;
  bool filtered = false;
  for (HWND hwnd = msg.hwnd; hwnd;) {
    auto record = hwnd == msg.hwnd ? FindWindowCached(hwnd) : FindWindow(hwnd);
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
    target->proc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  }
}

}  // namespace win32::detail
