#pragma once
// The degree events of protected fields: each field's OnDegree callback with
// the script context it was given in, and the raising of an event in that
// context. Shared by the QniProtect handler and the tasks its poll thread
// posts to TID_RENDERER, so that a task running after the handler went finds
// the events stopped, never a freed or half-destroyed handler (the poll
// thread holds no counted reference to the handler and cannot revive it).
// The entries are locked: the uninstall worker erases them on its thread.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "cef/cef_task.h"
#include "cef/render/cef_v8_context.h"
#include "cef/render/cef_v8_value.h"

class QniProtectFieldEvents {
 public:
  // TID_RENDERER: the field's callback becomes `callback`, called in `context`.
  void SetCallback(const std::string& id, CefRefPtr<CefV8Value> callback, CefRefPtr<CefV8Context> context);
  // Any thread: the field went.
  void Forget(const std::string& id);
  // TID_RENDERER: the context's document went.
  void ForgetContext(const CefRefPtr<CefV8Context>& context);
  // Any thread, once: no event is raised any more; the entries are let go.
  void Stop();

  // TID_RENDERER: calls the field's callback with {event: {length, degree}}.
  // Nothing without a callback, after Stop, or off TID_RENDERER. No lock is
  // held while the page's callback runs (it may call the handler again).
  void Fire(const std::string& id, int length, const std::string& degree);
  // Any thread: Fire later on TID_RENDERER. False outside a web process.
  static bool Post(const std::shared_ptr<QniProtectFieldEvents>& events, const std::string& id, int length,
                   const std::string& degree);

 private:
  struct Entry {
    CefRefPtr<CefV8Value> callback;
    CefRefPtr<CefV8Context> context;
  };
  std::mutex m_lock;
  bool m_stopped = false;
  std::map<std::string, Entry> m_entries;
};
