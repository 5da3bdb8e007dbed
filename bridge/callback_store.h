#pragma once
// Page callbacks that wait for the browser side's reply, each kept with the
// script context it was given in. An entry is named by the calling page's
// browser and its CallbackKey: a reply reaches a callback only through the
// page of the browser that made the call, and two browsers served by one web
// process never take each other's callbacks. TID_RENDERER only.
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "cef/render/cef_v8_context.h"
#include "cef/render/cef_v8_value.h"
#include "protocol/js_call_result.h"

class CallbackStore {
 public:
  struct Entry {
    CefRefPtr<CefV8Value> callback;
    CefRefPtr<CefV8Context> context;
  };

  // Replaces an entry of the same browser and key.
  void Store(int browserId, const std::wstring& key, Entry entry);
  // The entry, removed from the store; nothing when there is none.
  std::optional<Entry> Take(int browserId, const std::wstring& key);
  // The entry, left in the store.
  std::optional<Entry> Find(int browserId, const std::wstring& key) const;
  // Drops every entry of a context whose document went: its functions can
  // never run again, and holding them would keep the old page's objects.
  void ForgetContext(const CefRefPtr<CefV8Context>& context);
  std::size_t Size() const { return m_entries.size(); }

 private:
  std::map<std::pair<int, std::wstring>, Entry> m_entries;
};

// Calls a waiting callback once with the browser side's reply as a result
// object, made in the callback's own context. Nothing happens when there is
// no entry or its page navigated away: the context went with the page, and
// the reply has no one left to tell.
void CallWithResult(const std::optional<CallbackStore::Entry>& entry, const JsCallResult& result);
