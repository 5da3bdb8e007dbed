/*
 * Implements the list's operations over a vector of value slots, plus helpers shared with the
 * dictionary that deep-copy a slot, check text and unwrap nested slots. Reads go through At(),
 * which gives null past the end, so each getter falls back to an empty result. Writes go through
 * Set(), which first grows the vector with default-constructed slots.
 */
#include "cef/cef_list_value.h"

#include <glib.h>

#include "cef/cef_dictionary_value.h"

namespace cef_internal {

// Nested values are copied in depth, so a copy never shares with its source.
ValueSlot DeepCopy(const ValueSlot& slot) {
  if (std::holds_alternative<NestedList>(slot)) return NestedList{ListOf(&slot)->Copy()};
  if (std::holds_alternative<NestedDictionary>(slot)) return NestedDictionary{DictionaryOf(&slot)->Copy()};
  return slot;
}

// Example: "ab\0cd" keeps "ab". Text that is not valid UTF-8 after the cut becomes empty rather
// than partly kept.
std::string CheckedText(std::string utf8) {
  // The text ends at a NUL, as the C string it travels as does.
  if (const auto nul = utf8.find('\0'); nul != std::string::npos) utf8.resize(nul);
  if (!g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) utf8.clear();
  return utf8;
}

// A null slot (an index past the end) or a slot of another type gives null.
CefRefPtr<CefListValue> ListOf(const ValueSlot* slot) {
  const NestedList* nested = slot ? std::get_if<NestedList>(slot) : nullptr;
  return nested ? static_cast<CefListValue*>(nested->value.get()) : nullptr;
}

CefRefPtr<CefDictionaryValue> DictionaryOf(const ValueSlot* slot) {
  const NestedDictionary* nested = slot ? std::get_if<NestedDictionary>(slot) : nullptr;
  return nested ? static_cast<CefDictionaryValue*>(nested->value.get()) : nullptr;
}

}  // namespace cef_internal

CefRefPtr<CefListValue> CefListValue::Copy() const {
  CefRefPtr<CefListValue> copy = Create();
  for (const auto& item : items_) copy->items_.push_back(cef_internal::DeepCopy(item));
  return copy;
}

bool CefListValue::Clear() {
  items_.clear();
  return true;
}

bool CefListValue::Remove(std::size_t index) {
  if (index >= items_.size()) return false;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

CefValueType CefListValue::GetType(std::size_t index) const {
  const cef_internal::ValueSlot* slot = At(index);
  return slot ? cef_internal::TypeOf(*slot) : VTYPE_INVALID;
}

CefRefPtr<CefListValue> CefListValue::GetList(std::size_t index) const { return cef_internal::ListOf(At(index)); }

CefRefPtr<CefDictionaryValue> CefListValue::GetDictionary(std::size_t index) const {
  return cef_internal::DictionaryOf(At(index));
}

bool CefListValue::SetList(std::size_t index, CefRefPtr<CefListValue> value) {
  // A list is refused as its own direct element, and so is a null value; the list is then left
  // unchanged.
  return value && value.get() != this && Set(index, cef_internal::NestedList{value});
}

bool CefListValue::SetDictionary(std::size_t index, CefRefPtr<CefDictionaryValue> value) {
  return value && Set(index, cef_internal::NestedDictionary{value});
}

bool CefListValue::Set(std::size_t index, cef_internal::ValueSlot value) {
  // Example: Set(3, v) on a list of size 1 resizes it to 4, leaving indexes 1 and 2
  // default-constructed, then stores v at 3.
  if (index >= items_.size()) items_.resize(index + 1);
  items_[index] = std::move(value);
  return true;
}
