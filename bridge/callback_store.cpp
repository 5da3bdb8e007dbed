/*
 * Page callbacks live in a map keyed by browser id and key, on the renderer thread only. Store
 * overwrites an entry with the same key, Take removes it before returning so a reply runs it at
 * most once, and Find leaves it in place for repeated use. ForgetContext drops every entry of a
 * released context, and CallWithResult builds the result object inside the entry's own context
 * before calling it there.
 */
#include "bridge/callback_store.h"

#include "bridge/js_result_object.h"
#include "cef/cef_task.h"

void CallbackStore::Store(int browserId, const std::wstring& key, Entry entry) {
  CEF_REQUIRE_RENDERER_THREAD();
  m_entries[{browserId, key}] = std::move(entry);
}

std::optional<CallbackStore::Entry> CallbackStore::Take(int browserId, const std::wstring& key) {
  CEF_REQUIRE_RENDERER_THREAD();
  auto it = m_entries.find({browserId, key});
  if (it == m_entries.end()) return std::nullopt;
  // Moved out before the erase, which destroys the map's copy.
  Entry entry = std::move(it->second);
  m_entries.erase(it);
  return entry;
}

std::optional<CallbackStore::Entry> CallbackStore::Find(int browserId, const std::wstring& key) const {
  CEF_REQUIRE_RENDERER_THREAD();
  auto it = m_entries.find({browserId, key});
  if (it == m_entries.end()) return std::nullopt;
  return it->second;
}

void CallbackStore::ForgetContext(const CefRefPtr<CefV8Context>& context) {
  CEF_REQUIRE_RENDERER_THREAD();
  std::erase_if(m_entries, [&](const auto& item) { return item.second.context->IsSame(context); });
}

void CallWithResult(const std::optional<CallbackStore::Entry>& entry, const JsCallResult& result) {
  // The checks short-circuit, so Enter is only tried on a context that is still valid.
  if (!entry || !entry->context->IsValid() || !entry->context->Enter()) return;
  CefRefPtr<CefV8Value> object = MakeResultObject(result);
  entry->context->Exit();
  if (object) entry->callback->ExecuteFunctionWithContext(entry->context, nullptr, {object});
}
