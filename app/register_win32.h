#pragma once
// The registry reader of the logger's set-up: one key of the machine's
// settings and its "EnableLog" value.
#include <string>

class CRegisterWIN32 {
 public:
  CRegisterWIN32() = default;
  virtual ~CRegisterWIN32();
  CRegisterWIN32(const CRegisterWIN32&) = delete;
  CRegisterWIN32& operator=(const CRegisterWIN32&) = delete;

  // Opens "SOFTWARE\TORV\Ridor" of the machine's store for reading (closing
  // a key opened before); false when the key does not exist.
  bool Open();
  // The "EnableLog" text (at most 129 characters: the value may take 260 bytes of UTF-16); false when no key is open
  // or the value is missing or too long.
  bool QueryEnableLog(std::wstring& value);
  void Close();

 private:
  std::wstring m_keyPath;  // empty while closed
};
