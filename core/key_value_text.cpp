/*
 * Splits a resource text into trimmed non-empty lines, then each line at its first '=' into a key
 * and a value; ParsePairs reads only the line list, so SplitLines must run first.
 */
#include "core/key_value_text.h"

#include <utility>

namespace {

// Unicode white space, independent of the process's locale (the C locale
// knows only the ASCII blanks, and the tables may hold ideographic spaces).
bool IsSpace(wchar_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::wstring Trim(const std::wstring& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

CKeyValueText::CKeyValueText(std::wstring text) : m_text(std::move(text)) {}

void CKeyValueText::SplitLines() {
  // The trailing CRLF gives the last line a feed for find to reach; the leading one only yields an
  // empty line, which is dropped.
  const std::wstring text = L"\r\n" + m_text + L"\r\n";
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find(L'\n', start);
    if (feed == std::wstring::npos) break;
    std::wstring line;
    for (std::size_t i = start; i < feed; ++i) {
      // Every CR is removed, including one inside a line, not only before the feed.
      if (text[i] != L'\r') line += text[i];
    }
    line = Trim(line);
    if (!line.empty()) m_lines.push_back(std::move(line));
    start = feed + 1;
  }
}

void CKeyValueText::ParsePairs() {
  for (const std::wstring& line : m_lines) {
    const std::size_t equals = line.find(L'=');
    // A line with no '=', or with '=' first such as "=x", has no key and is skipped.
    if (equals == std::wstring::npos || equals == 0) continue;
    std::wstring key = Trim(line.substr(0, equals));
    std::wstring value = Trim(line.substr(equals + 1));
    // A later duplicate key overwrites; "a = " trims to an empty value and is skipped.
    if (!key.empty() && !value.empty()) m_pairs[std::move(key)] = std::move(value);
  }
}
