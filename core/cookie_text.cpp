/*
 * Extracts cookies from a block of response headers with CR LF line ends. BuildCookieHeader joins
 * each Set-Cookie line's name=value part into one Cookie header text. ParseSetCookies splits each
 * such line into a name, a value and its Path and Domain attributes, converted to the ANSI code
 * page. Both find the header prefix with an exact-case search anywhere in the text and continue
 * after each line's end.
 */
#include "core/cookie_text.h"

#include <string_view>

#include "win32/code_page.h"

namespace {

constexpr std::wstring_view kBlanks = L" \t\r\n\v\f";

std::wstring_view Trim(std::wstring_view text) {
  const auto begin = text.find_first_not_of(kBlanks);
  if (begin == std::wstring_view::npos) return {};
  // A text made only of blanks gives an empty view.
  return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

// The rest of the line that starts at `from` (up to its CR LF or the end of
// the headers), and where the search for the next line goes on.
std::wstring_view LineFrom(const std::wstring& headers, std::size_t from, std::size_t& next) {
  const std::size_t end = headers.find(L"\r\n", from);
  // Without a CR LF the line runs to the end, and next becomes the size, so the caller's next
  // search finds nothing.
  next = end == std::wstring::npos ? headers.size() : end + 2;
  return std::wstring_view(headers).substr(from, (end == std::wstring::npos ? headers.size() : end) - from);
}

// The value of the first attribute called `name` (exact case) among the
// ";"-separated attributes.
std::wstring_view Attribute(std::wstring_view attributes, std::wstring_view name) {
  while (!attributes.empty()) {
    const std::size_t semicolon = attributes.find(L';');
    const std::wstring_view item = attributes.substr(0, semicolon);
    const std::size_t equals = item.find(L'=');
    // Names match in exact case only: with "path=/", looking for "Path" finds nothing and returns
    // an empty view.
    if (equals != std::wstring_view::npos && Trim(item.substr(0, equals)) == name) {
      return Trim(item.substr(equals + 1));
    }
    if (semicolon == std::wstring_view::npos) break;
    attributes.remove_prefix(semicolon + 1);
  }
  return {};
}

}  // namespace

std::wstring BuildCookieHeader(const std::wstring& headers) {
  static constexpr std::wstring_view kPrefix = L"Set-Cookie: ";
  std::wstring result;
  // The prefix includes the blank, so "Set-Cookie:a=1" is not found. Each pair gets a ";" with no
  // blank: "Set-Cookie: a=1; Path=/" and "Set-Cookie: b=2" give "a=1;b=2;".
  for (std::size_t pos = headers.find(kPrefix); pos != std::wstring::npos;) {
    std::size_t next = 0;
    const std::wstring_view line = LineFrom(headers, pos + kPrefix.size(), next);
    result.append(line.substr(0, line.find(L';')));
    result += L';';
    pos = headers.find(kPrefix, next);
  }
  return result;
}

std::vector<CookieItem> ParseSetCookies(const std::wstring& headers) {
  // Unlike the header builder, the prefix has no blank and the line is trimmed, so any blanks
  // after the colon are accepted.
  static constexpr std::wstring_view kPrefix = L"Set-Cookie:";
  std::vector<CookieItem> items;
  for (std::size_t pos = headers.find(kPrefix); pos != std::wstring::npos;) {
    std::size_t next = 0;
    const std::wstring_view line = Trim(LineFrom(headers, pos + kPrefix.size(), next));
    const std::size_t equals = line.find(L'=');
    const std::wstring_view name = line.substr(0, equals);
    // A line without "=" gives the whole line as the name and an empty value.
    std::wstring_view rest = equals == std::wstring_view::npos ? std::wstring_view() : line.substr(equals + 1);
    const std::size_t semicolon = rest.find(L';');
    const std::wstring_view value = rest.substr(0, semicolon);
    const std::wstring_view attributes =
        semicolon == std::wstring_view::npos ? std::wstring_view() : rest.substr(semicolon + 1);
    items.emplace_back(win32::WideToAnsi(name), win32::WideToAnsi(value),
                       win32::WideToAnsi(Attribute(attributes, L"Path")),
                       win32::WideToAnsi(Attribute(attributes, L"Domain")));
    pos = headers.find(kPrefix, next);
  }
  return items;
}
