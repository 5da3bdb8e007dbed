#pragma once
// The USB-key table: where each USB-key vendor's management tool lies. Keys
// "REG_PATH_<type>" (the uninstall key of the vendor's package under HKLM),
// "EXE_NAME_<type>" (its tool, beside the uninstaller) and "PARAM_<type>"
// (the tool's argument). Read from the resource UKEY 32784 (ANSI text, one
// "key=value" a line) at the first lookup; the main window's, UI thread.
#include <map>
#include <string>

inline constexpr int kUkeyTableResourceId = 32784;

class CUkeyTable {
 public:
  // The value of `key`, "" when the table has none. An empty table is loaded
  // first (so a resource without entries is read again at every lookup).
  std::wstring GetUkeyValue(const std::wstring& key);
  // The resource's text into the table; nothing when it is missing or empty.
  void LoadUkeyTable();
  // Every line of `text` into the table: lines end at "\n", CR and LF are
  // dropped and white space trimmed; empty lines are skipped.
  void ParseUkeyLines(const std::wstring& text);
  // "key=value" at the first "=", both trimmed; a line without "=", starting
  // with it or with an empty key or value is skipped; a later key wins.
  void ParseUkeyLine(const std::wstring& line);

  const std::map<std::wstring, std::wstring>& Entries() const { return m_entries; }

 private:
  std::map<std::wstring, std::wstring> m_entries;
};
