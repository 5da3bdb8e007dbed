/*
 * Implements the dictionary members that need the value helpers. Every read goes through At, which
 * looks the key up in its wide-string form and gives null when it is absent. Every write goes
 * through Set, which replaces any earlier value of that key.
 */
#include "cef/cef_dictionary_value.h"

#include "cef/cef_list_value.h"

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Copy() const {
  CefRefPtr<CefDictionaryValue> copy = Create();
  for (const auto& [key, item] : items_) copy->items_.emplace(key, cef_internal::DeepCopy(item));
  return copy;
}

bool CefDictionaryValue::Clear() {
  items_.clear();
  return true;
}

// Appends to `keys` without clearing it first, in the map's key order.
bool CefDictionaryValue::GetKeys(KeyList& keys) const {
  for (const auto& item : items_) keys.push_back(item.first);
  return true;
}

CefValueType CefDictionaryValue::GetType(const CefString& key) const {
  const cef_internal::ValueSlot* slot = At(key);
  return slot ? cef_internal::TypeOf(*slot) : VTYPE_INVALID;
}

CefRefPtr<CefListValue> CefDictionaryValue::GetList(const CefString& key) const {
  return cef_internal::ListOf(At(key));
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::GetDictionary(const CefString& key) const {
  return cef_internal::DictionaryOf(At(key));
}

bool CefDictionaryValue::SetList(const CefString& key, CefRefPtr<CefListValue> value) {
  return value && Set(key, cef_internal::NestedList{value});
}

bool CefDictionaryValue::SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) {
  // Refuses a null value and the dictionary itself, so it never nests directly in itself; a
  // refused value leaves the key's earlier value in place.
  return value && value.get() != this && Set(key, cef_internal::NestedDictionary{value});
}

const cef_internal::ValueSlot* CefDictionaryValue::At(const CefString& key) const {
  auto it = items_.find(key.ToWString());
  return it == items_.end() ? nullptr : &it->second;
}

bool CefDictionaryValue::Set(const CefString& key, cef_internal::ValueSlot value) {
  items_[key.ToWString()] = std::move(value);
  return true;
}
