/*
 * Answers HKLM string queries from an ini store file. Each query re-reads and parses the whole
 * file through ForEachEntry, which passes every section header and every key=value line to a
 * visitor with section and value names lowercased and all three parts trimmed of spaces and tabs.
 * The queries lowercase their inputs and compare them against what the visitor receives.
 */
#include "win32/registry.h"

#include <cstdlib>
#include <cwctype>

#include "win32/code_page.h"
#include "win32/text_file.h"

namespace win32 {
namespace {

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

std::wstring Trim(const std::wstring& text) {
  const auto begin = text.find_first_not_of(L" \t");
  if (begin == std::wstring::npos) return L"";
  return text.substr(begin, text.find_last_not_of(L" \t") - begin + 1);
}

// Walks the store: calls `visit(section, name, value)` for each entry.
template <typename Visit>
void ForEachEntry(Visit visit) {
  std::string bytes;
  // A missing or unreadable store yields no entries, so lookups report not found.
  if (!ReadTextFile(Utf8ToWideLossy(RegistryStorePath()), bytes)) return;
  const std::wstring text = Utf8ToWideLossy(bytes);
  std::wstring section;
  std::size_t start = 0;
  // Using <= lets a last line without a trailing newline be read too.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(L'\n', start), text.size());
    const std::wstring line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == L';') continue;
    if (line.front() == L'[' && line.back() == L']') {
      section = Lower(Trim(line.substr(1, line.size() - 2)));
      // Headers are visited with an empty name so that a section without entries still counts as
      // an existing key.
      visit(section, std::wstring(), std::wstring());
      continue;
    }
    const std::size_t equals = line.find(L'=');
    // Lines without '=' are skipped; entries before any header fall under the empty section name.
    if (equals == std::wstring::npos) continue;
    visit(section, Lower(Trim(line.substr(0, equals))), Trim(line.substr(equals + 1)));
  }
}

}  // namespace

std::string RegistryStorePath() {
  const char* path = std::getenv("RIDOR_REGISTRY");
  // An empty variable falls back to the default path as if it were unset.
  return path != nullptr && path[0] != '\0' ? path : "/etc/ridor/registry.ini";
}

LONG RegQueryHklmString(const std::wstring& subKey, const std::wstring& valueName, DWORD maxChars,
                        std::wstring& value) {
  const std::wstring key = Lower(subKey);
  const std::wstring name = Lower(valueName);
  bool found = false;
  std::wstring result;
  ForEachEntry([&](const std::wstring& section, const std::wstring& entry, const std::wstring& text) {
    // The first match wins; a repeated name later in the same section is ignored.
    if (!found && !entry.empty() && section == key && entry == name) {
      found = true;
      result = text;
    }
  });
  if (!found) return ERROR_FILE_NOT_FOUND_;
  if (result.size() + 1 > maxChars) return ERROR_MORE_DATA_;
  value = result;
  return 0;
}

bool RegHklmKeyExists(const std::wstring& subKey) {
  const std::wstring key = Lower(subKey);
  bool found = false;
  ForEachEntry(
      [&](const std::wstring& section, const std::wstring&, const std::wstring&) { found = found || section == key; });
  return found;
}

}  // namespace win32
