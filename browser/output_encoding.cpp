/*
 * Encodes text for the places a generated page puts it. JsStringLiteral decodes UTF-8 one code
 * point at a time and escapes everything outside a small allowed set. HtmlAttribute and HtmlText
 * replace HTML's special characters byte by byte through Referenced, so they pass non-ASCII bytes
 * through unchanged.
 */
#include "browser/output_encoding.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool StaysAsIs(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // Marks that mean nothing to a script string, HTML or an attribute.
  switch (c) {
    case '-':
    case '_':
    case '.':
    case ':':
    case '/':
    case '?':
    case '=':
    case '%':
    case '#':
    case ',':
    case ';':
    case '~':
    case '+':
    case '@':
    case '!':
    case '$':
    case '*':
    case '(':
    case ')':
    case '[':
    case ']':
    case '|':
    case ' ':
      return true;
    default:
      return false;
  }
}

// The code point starting at text[i]; advances i past it.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t value = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    // For example, C3 A9 starts with value 0x03, then (0x03 << 6) | 0x29 gives 0xE9 (é); C0 80
    // decodes to 0, below 0x80, and is overlong.
    extra = 1, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07, least = 0x10000;
  } else {
    // Reached by a stray continuation byte (0x80–0xBF) or 0xF8–0xFF; only that one byte is
    // consumed.
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    // A truncated or broken sequence stops before the bad byte, so that byte is read again as the
    // next lead rather than swallowed.
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return kReplacement;
    value = (value << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are no characters.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
  return value;
}

void AppendUnit(std::string& out, unsigned unit) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04X", unit);
  out += escape;
}

std::string Referenced(std::string_view text, bool quotes) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        // Quotes end nothing in element text, so they are referenced only for attributes.
        quotes ? out += "&quot;" : out += c;
        break;
      case '\'':
        quotes ? out += "&#39;" : out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string JsStringLiteral(std::string_view utf8) {
  std::string out = "'";
  out.reserve(utf8.size() + 2);
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = NextCodePoint(utf8, i);
    if (StaysAsIs(c)) {
      // Every allowed character is ASCII, so the narrowing cast is exact.
      out += static_cast<char>(c);
    } else if (c < 0x80) {
      char escape[8];
      // Other ASCII characters, including quotes, backslash, '<', '&' and control characters,
      // become \xHH; a single quote becomes \x27.
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
      out += escape;
    } else if (c < 0x10000) {
      AppendUnit(out, static_cast<unsigned>(c));
    } else {
      const char32_t v = c - 0x10000;
      AppendUnit(out, static_cast<unsigned>(0xD800 + (v >> 10)));
      AppendUnit(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
    }
  }
  out += '\'';
  return out;
}

std::string HtmlAttribute(std::string_view text) { return Referenced(text, true); }

std::string HtmlText(std::string_view text) { return Referenced(text, false); }
