#pragma once
// Key/text pairs of a resource text: one pair per line, key and text joined by
// the first "="; blank lines, lines without a key and keys without a text are
// skipped, and a later line wins over an earlier one with the same key.
#include <map>
#include <string>
#include <vector>

class CKeyValueText {
 public:
  explicit CKeyValueText(std::wstring text);

  // Fills the line list: the text split at line feeds, CR and LF removed,
  // white space trimmed at both ends, empty lines dropped.
  void SplitLines();
  // Fills the pairs from the line list.
  void ParsePairs();

  const std::vector<std::wstring>& Lines() const { return m_lines; }
  const std::map<std::wstring, std::wstring>& Pairs() const { return m_pairs; }

 private:
  std::wstring m_text;
  std::vector<std::wstring> m_lines;
  std::map<std::wstring, std::wstring> m_pairs;
};
