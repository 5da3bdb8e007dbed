#include "security/ukey_table.h"

#include <string_view>

#include "core/key_value_text.h"
#include "win32/code_page.h"
#include "win32/resource.h"

std::wstring CUkeyTable::GetUkeyValue(const std::wstring& key) {
  if (m_entries.empty()) LoadUkeyTable();
  const auto found = m_entries.find(key);
  return found == m_entries.end() ? std::wstring() : found->second;
}

void CUkeyTable::LoadUkeyTable() {
  const auto bytes = win32::FindResource(kUkeyTableResourceId, L"UKEY");
  if (!bytes || bytes->empty()) return;
  // The text ends at its first NUL, as a C string copied from the resource would.
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  text = text.substr(0, text.find('\0'));
  ParseUkeyLines(win32::AnsiToWide(text));
}

void CUkeyTable::ParseUkeyLines(const std::wstring& text) {
  // The language table's line rules.
  CKeyValueText lines(text);
  lines.SplitLines();
  for (const std::wstring& line : lines.Lines()) ParseUkeyLine(line);
}

void CUkeyTable::ParseUkeyLine(const std::wstring& line) {
  CKeyValueText one(line);
  one.SplitLines();
  one.ParsePairs();
  for (const auto& [key, value] : one.Pairs()) m_entries[key] = value;
}
