/*
 * Turns skin texts into what controls show. ShownText resolves "%[KEY]" through a lookup set once,
 * and otherwise picks a "|" language variant. HtmlToMarkup turns rich-label tags into Pango
 * markup, with every text run escaped.
 */
#include "dui/ui_text.h"

#include <glib.h>

#include <atomic>
#include <cwctype>
#include <vector>

namespace dui {
namespace {

// Atomic, so a lookup set at start-up is read whole by any thread showing a text.
std::atomic<TextLookup> g_textLookup{nullptr};

void AppendEscaped(std::string& out, std::wstring_view text) {
  gchar* escaped = g_markup_escape_text(ToUtf8(text).c_str(), -1);
  out += escaped;
  g_free(escaped);
}

std::wstring Lower(std::wstring_view text) {
  std::wstring lower(text);
  for (auto& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  return lower;
}

// One tag without its brackets ("b", "/b", "c #FF0000", "n") into markup.
// Closing tags close only what was opened, so stray ones cannot break the
// markup that Pango parses.
void AppendTag(std::string& out, std::wstring_view tag, std::vector<std::string>& open) {
  const bool closing = !tag.empty() && tag.front() == L'/';
  if (closing) tag.remove_prefix(1);
  // The name is the part before the first space, lower-cased: "C #FF0000" gives "c" and "/B" gives
  // "b". Unknown names and a closing "/n" add nothing.
  const std::wstring name = Lower(tag.substr(0, tag.find(L' ')));
  if (name == L"n" && !closing) {
    out += '\n';
    return;
  }
  static const std::pair<const wchar_t*, const char*> kSimple[] = {
      {L"b", "b"}, {L"i", "i"}, {L"u", "u"}, {L"a", "u"}, {L"c", "span"}};
  const char* markup = nullptr;
  for (const auto& [word, element] : kSimple) {
    if (name == word) markup = element;
  }
  if (!markup) return;
  if (closing) {
    // Closes only the innermost open element. In "<b>x</i>" the "</i>" is dropped, and the "b" is
    // closed at the end.
    if (!open.empty() && open.back() == markup) {
      out += "</" + open.back() + ">";
      open.pop_back();
    }
    return;
  }
  if (name == L"c") {
    std::uint32_t color = 0;
    const auto space = tag.find(L' ');
    const std::wstring_view value = space == std::wstring_view::npos ? L"" : tag.substr(space + 1);
    // A colour that fails to parse opens nothing, so its closing tag finds no match.
    if (!ParseColor(ToUtf8(value), &color)) return;
    char attribute[40];
    // Alpha is dropped, so "#80FF0000" becomes foreground "#FF0000".
    g_snprintf(attribute, sizeof attribute, "<span foreground=\"#%06X\">", color & 0xFFFFFF);
    out += attribute;
  } else {
    out += std::string("<") + markup + ">";
  }
  open.emplace_back(markup);
}

}  // namespace

void SetTextLookup(TextLookup lookup) { g_textLookup.store(lookup); }

std::wstring ShownText(std::wstring_view text, int index) {
  constexpr std::wstring_view kOpen = L"%[";
  const TextLookup lookup = g_textLookup.load();
  // Only a whole "%[KEY]" with a non-empty key is looked up. "%[K]" looks up "K", while "%[]" is
  // too short and falls through.
  if (lookup && text.size() > kOpen.size() + 1 && text.starts_with(kOpen) && text.ends_with(L']')) {
    std::wstring shown = lookup(std::wstring(text.substr(kOpen.size(), text.size() - kOpen.size() - 1)));
    // An empty answer falls back to the variant rule, which shows the text as written when it has
    // no "|".
    if (!shown.empty()) return shown;
  }
  return PickLanguageVariant(text, index);
}

std::wstring PickLanguageVariant(std::wstring_view text, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const auto bar = text.find(L'|', start);
    // With too few variants, "A|B" at index 5 restarts at 0 and gives "A". A negative index skips
    // the loop and gives the same.
    if (bar == std::wstring_view::npos) {
      start = 0;
      break;
    }
    start = bar + 1;
  }
  const auto end = text.find(L'|', start);
  return std::wstring(text.substr(start, end == std::wstring_view::npos ? text.npos : end - start));
}

std::string HtmlToMarkup(std::wstring_view text) {
  std::string out;
  std::vector<std::string> open;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const wchar_t c = text[pos];
    if (c == L'<' || c == L'{') {
      const wchar_t close = c == L'<' ? L'>' : L'}';
      const auto end = text.find(close, pos + 1);
      if (end != std::wstring_view::npos) {
        AppendTag(out, text.substr(pos + 1, end - pos - 1), open);
        pos = end + 1;
        continue;
      }
    }
    // Searching from pos+1 keeps an unmatched "<" or "{" in the text run, escaped like the rest.
    const auto next = text.find_first_of(L"<{", pos + 1);
    const auto stop = next == std::wstring_view::npos ? text.size() : next;
    AppendEscaped(out, text.substr(pos, stop - pos));
    pos = stop;
  }
  while (!open.empty()) {
    out += "</" + open.back() + ">";
    open.pop_back();
  }
  return out;
}

// 0x00FF0000 becomes 0xFFFF0000, while any non-zero alpha, such as 0x80FF0000, is kept.
std::uint32_t OpaqueColor(std::uint32_t argb) { return (argb & 0xFF000000u) == 0 ? argb | 0xFF000000u : argb; }

bool ParseColor(std::string_view text, std::uint32_t* argb) {
  if (text.starts_with("#")) {
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
  } else {
    return false;
  }
  // Takes one to eight hex digits as the number they spell. "#FFF" is 0x00000FFF, not expanded.
  if (text.empty() || text.size() > 8) return false;
  std::uint32_t value = 0;
  for (char c : text) {
    if (!g_ascii_isxdigit(c)) return false;
    value = value * 16 + static_cast<std::uint32_t>(g_ascii_xdigit_value(c));
  }
  *argb = value;
  return true;
}

std::string ToUtf8(std::wstring_view text) {
  // Each wchar_t is read as one UCS-4 code point. Input that GLib rejects yields an empty string.
  gchar* utf8 = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(text.data()), static_cast<glong>(text.size()), nullptr,
                               nullptr, nullptr);
  std::string result = utf8 ? utf8 : "";
  g_free(utf8);
  return result;
}

std::wstring FromUtf8(std::string_view text) {
  glong count = 0;
  gunichar* wide = g_utf8_to_ucs4(text.data(), static_cast<glong>(text.size()), nullptr, &count, nullptr);
  std::wstring result;
  if (wide) result.assign(reinterpret_cast<const wchar_t*>(wide), static_cast<std::size_t>(count));
  g_free(wide);
  return result;
}

}  // namespace dui
