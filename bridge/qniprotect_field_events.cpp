/*
 * Keeps, for each protected field id, the page's callback and its script context under one mutex,
 * and raises degree events by calling that callback on the renderer thread. The poll thread calls
 * Post, which wraps a shared pointer to this object in a task, and the task later calls Fire. Fire
 * copies the entry out under the lock and calls the page with no lock held. After Stop sets its
 * flag, SetCallback and Fire do nothing, and the map is emptied.
 */
#include "bridge/qniprotect_field_events.h"

#include "core/logger.h"

namespace {

// Runs one degree event on TID_RENDERER; keeps the events, not the handler.
class FireEventTask : public CefTask {
 public:
  FireEventTask(std::shared_ptr<QniProtectFieldEvents> events, std::string id, int length, std::string degree)
      : m_events(std::move(events)), m_strId(std::move(id)), m_nLength(length), m_strDegree(std::move(degree)) {}

  // CefTask:
  void Execute() override { m_events->Fire(m_strId, m_nLength, m_strDegree); }

 private:
  const std::shared_ptr<QniProtectFieldEvents> m_events;
  const std::string m_strId;
  const int m_nLength;
  const std::string m_strDegree;
  IMPLEMENT_REFCOUNTING(FireEventTask);
};

}  // namespace

void QniProtectFieldEvents::SetCallback(const std::string& id, CefRefPtr<CefV8Value> callback,
                                        CefRefPtr<CefV8Context> context) {
  CEF_REQUIRE_RENDERER_THREAD();
  std::lock_guard lock(m_lock);
  if (m_stopped) return;
  // A second SetCallback for the same id replaces the earlier callback and context.
  m_entries[id] = Entry{std::move(callback), std::move(context)};
}

void QniProtectFieldEvents::Forget(const std::string& id) {
  // `gone` is declared before the lock guard, so it is destroyed after the guard: the callback and
  // context references are released with the mutex no longer held.
  Entry gone;
  std::lock_guard lock(m_lock);
  const auto found = m_entries.find(id);
  if (found == m_entries.end()) return;
  gone = std::move(found->second);
  m_entries.erase(found);
}

void QniProtectFieldEvents::ForgetContext(const CefRefPtr<CefV8Context>& context) {
  CEF_REQUIRE_RENDERER_THREAD();
  std::lock_guard lock(m_lock);
  // Each entry's context is compared with IsSame, so every field of the closing document is
  // dropped in one pass.
  std::erase_if(m_entries, [&](const auto& entry) { return entry.second.context->IsSame(context); });
}

void QniProtectFieldEvents::Stop() {
  // As in Forget, the swapped-out entries are destroyed after the guard releases the mutex.
  std::map<std::string, Entry> gone;
  std::lock_guard lock(m_lock);
  m_stopped = true;
  gone.swap(m_entries);
}

void QniProtectFieldEvents::Fire(const std::string& id, int length, const std::string& degree) {
  // Entering a context and creating V8 values need the renderer thread, so off it the call returns
  // silently.
  if (!CefCurrentlyOn(TID_RENDERER)) return;
  Entry entry;
  {
    std::lock_guard lock(m_lock);
    const auto found = m_entries.find(id);
    if (m_stopped || found == m_entries.end()) return;
    // Copied rather than referenced: the page's callback may call SetCallback or Forget and change
    // the map while this entry is still in use.
    entry = found->second;
  }
  // A context whose document went, or one that cannot be entered, ends the event without a call.
  if (!entry.context->IsValid() || !entry.context->Enter()) return;
  CefRefPtr<CefV8Value> outer = CefV8Value::CreateObject(nullptr);
  CefRefPtr<CefV8Value> event = CefV8Value::CreateObject(nullptr);
  if (!outer || !event) {
    entry.context->Exit();
    return;
  }
  event->SetValue("length", CefV8Value::CreateInt(length), V8_PROPERTY_ATTRIBUTE_NONE);
  event->SetValue("degree", CefV8Value::CreateString(degree), V8_PROPERTY_ATTRIBUTE_NONE);
  // Neither the length nor the grade: together they narrow a password down.
  WriteLog(L"iProtect Poll", L"field event");
  outer->SetValue("event", event, V8_PROPERTY_ATTRIBUTE_NONE);
  // ExecuteFunctionWithContext runs the callback in the entry's context itself, so the context
  // entered only to build the objects is left first.
  entry.context->Exit();
  entry.callback->ExecuteFunctionWithContext(entry.context, nullptr, {outer});
}

bool QniProtectFieldEvents::Post(const std::shared_ptr<QniProtectFieldEvents>& events, const std::string& id,
                                 int length, const std::string& degree) {
  // CefPostTask returns false when there is no renderer thread to post to; the task holds its own
  // reference to `events`.
  return CefPostTask(TID_RENDERER, new FireEventTask(events, id, length, degree));
}
