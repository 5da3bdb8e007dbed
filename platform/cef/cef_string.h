/*
 * Holds text as a std::wstring. The wide constructors and readers copy it as it is, while UTF-8
 * conversion happens in the two out-of-line members.
 */
#pragma once
// The framework's string: wide inside, built from and read as UTF-8 or wide.
#include <string>
#include <utility>

class CefString {
 public:
  CefString() = default;
  CefString(const std::wstring& text) : text_(text) {}
  CefString(std::wstring&& text) : text_(std::move(text)) {}
  // A null pointer gives an empty string.
  CefString(const wchar_t* text) : text_(text ? text : L"") {}
  CefString(const std::string& utf8);
  CefString(const char* utf8) : CefString(std::string(utf8 ? utf8 : "")) {}

  std::string ToString() const;  // UTF-8
  std::wstring ToWString() const { return text_; }
  operator std::wstring() const { return text_; }
  const wchar_t* c_str() const { return text_.c_str(); }
  bool empty() const { return text_.empty(); }
  std::size_t length() const { return text_.size(); }
  void clear() { text_.clear(); }
  bool operator==(const CefString& other) const { return text_ == other.text_; }
  // Compares wide code units, so the order is by code point, not by locale.
  bool operator<(const CefString& other) const { return text_ < other.text_; }

 private:
  std::wstring text_;
};
