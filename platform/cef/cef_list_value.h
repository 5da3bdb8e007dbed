#pragma once
// An ordered list of typed values, the arguments of a process message.
// Setting past the end grows the list with nulls; reading a missing index or
// another type gives "", 0, false or null. Nested lists and dictionaries are
// held by reference. One thread at a time.
#include <cstddef>
#include <vector>

#include "cef/render/value_slot.h"

class CefListValue : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefListValue> Create() { return new CefListValue(); }

  bool IsValid() const { return true; }
  CefRefPtr<CefListValue> Copy() const;
  std::size_t GetSize() const { return items_.size(); }
  bool Clear();
  bool Remove(std::size_t index);
  CefValueType GetType(std::size_t index) const;

  bool GetBool(std::size_t index) const { return cef_internal::Read<bool>(At(index)); }
  int GetInt(std::size_t index) const { return cef_internal::Read<int>(At(index)); }
  double GetDouble(std::size_t index) const { return cef_internal::Read<double>(At(index)); }
  CefString GetString(std::size_t index) const { return CefString(cef_internal::TextOf(At(index))); }
  // The string as it is held, UTF-8, without a copy.
  const std::string& GetStringUtf8(std::size_t index) const { return cef_internal::TextOf(At(index)); }
  CefRefPtr<CefListValue> GetList(std::size_t index) const;
  CefRefPtr<CefDictionaryValue> GetDictionary(std::size_t index) const;

  bool SetNull(std::size_t index) { return Set(index, cef_internal::NullValue()); }
  bool SetBool(std::size_t index, bool value) { return Set(index, value); }
  bool SetInt(std::size_t index, int value) { return Set(index, value); }
  bool SetDouble(std::size_t index, double value) { return Set(index, value); }
  bool SetString(std::size_t index, const CefString& value) { return Set(index, value.ToString()); }
  // UTF-8 text, taken as it is (moved in when it may be).
  bool SetString(std::size_t index, std::string utf8) { return Set(index, cef_internal::CheckedText(std::move(utf8))); }
  bool SetString(std::size_t index, const char* utf8) { return SetString(index, std::string(utf8 ? utf8 : "")); }
  bool SetList(std::size_t index, CefRefPtr<CefListValue> value);
  bool SetDictionary(std::size_t index, CefRefPtr<CefDictionaryValue> value);

 private:
  CefListValue() = default;
  const cef_internal::ValueSlot* At(std::size_t index) const {
    return index < items_.size() ? &items_[index] : nullptr;
  }
  bool Set(std::size_t index, cef_internal::ValueSlot value);

  std::vector<cef_internal::ValueSlot> items_;
  IMPLEMENT_REFCOUNTING(CefListValue);
};
