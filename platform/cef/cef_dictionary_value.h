#pragma once
// Typed values under string keys, kept in key order. Reading a missing key
// or another type gives "", 0, false or null. One thread at a time.
#include <cstddef>
#include <map>
#include <vector>

#include "cef/render/value_slot.h"

class CefListValue;

class CefDictionaryValue : public CefBaseRefCounted {
 public:
  using KeyList = std::vector<CefString>;

  static CefRefPtr<CefDictionaryValue> Create() { return new CefDictionaryValue(); }

  bool IsValid() const { return true; }
  CefRefPtr<CefDictionaryValue> Copy() const;
  std::size_t GetSize() const { return items_.size(); }
  bool Clear();
  bool GetKeys(KeyList& keys) const;
  bool Remove(const CefString& key) { return items_.erase(key.ToWString()) != 0; }
  CefValueType GetType(const CefString& key) const;

  bool GetBool(const CefString& key) const { return cef_internal::Read<bool>(At(key)); }
  int GetInt(const CefString& key) const { return cef_internal::Read<int>(At(key)); }
  double GetDouble(const CefString& key) const { return cef_internal::Read<double>(At(key)); }
  CefString GetString(const CefString& key) const { return CefString(cef_internal::TextOf(At(key))); }
  // The string as it is held, UTF-8, without a copy.
  const std::string& GetStringUtf8(const CefString& key) const { return cef_internal::TextOf(At(key)); }
  CefRefPtr<CefListValue> GetList(const CefString& key) const;
  CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) const;

  bool SetNull(const CefString& key) { return Set(key, cef_internal::NullValue()); }
  bool SetBool(const CefString& key, bool value) { return Set(key, value); }
  bool SetInt(const CefString& key, int value) { return Set(key, value); }
  bool SetDouble(const CefString& key, double value) { return Set(key, value); }
  bool SetString(const CefString& key, const CefString& value) { return Set(key, value.ToString()); }
  // UTF-8 text, taken as it is (moved in when it may be).
  bool SetString(const CefString& key, std::string utf8) {
    return Set(key, cef_internal::CheckedText(std::move(utf8)));
  }
  bool SetString(const CefString& key, const char* utf8) { return SetString(key, std::string(utf8 ? utf8 : "")); }
  bool SetList(const CefString& key, CefRefPtr<CefListValue> value);
  bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value);

 private:
  CefDictionaryValue() = default;
  const cef_internal::ValueSlot* At(const CefString& key) const;
  bool Set(const CefString& key, cef_internal::ValueSlot value);

  std::map<std::wstring, cef_internal::ValueSlot> items_;
  IMPLEMENT_REFCOUNTING(CefDictionaryValue);
};
