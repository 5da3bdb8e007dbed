// Writes the characters beyond ASCII that the skins, language tables and
// menus hold, each once and in order, as a C++ string constant: the text the
// skinned windows' font cut is made for (platform/dui/skin_fonts.h).
//
//   skin_characters <output.cpp> <file>...
//
// Files ending in ".txt" are language tables (UTF-16LE after a byte-order
// mark); the others are UTF-8.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

// Reads the whole file as raw bytes. It returns false only when the file cannot be opened; an
// empty file gives an empty string.
bool ReadFile(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void AddUtf16Le(const std::string& bytes, std::set<char32_t>& out) {
  // The byte-order mark is skipped without being checked, and a trailing odd byte is ignored.
  std::size_t i = 2;  // the byte-order mark
  while (i + 1 < bytes.size()) {
    char32_t unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
    i += 2;
    // A high surrogate followed by a low one becomes one code point. For example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is inserted as is, and
    // main's filter drops it later.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < bytes.size()) {
      const char32_t low = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    out.insert(unit);
  }
}

void AddUtf8(const std::string& bytes, std::set<char32_t>& out) {
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    // The length comes from the lead byte alone: below 0x80 it is one byte, 0xC0–0xDF two,
    // 0xE0–0xEF three, 0xF0 and up four, and any other byte counts as one.
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For example, E4 B8 AD gives 0x4, then 0x138, then 0x4E2D.
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < bytes.size(); ++k) c = c << 6 | (bytes[i + k] & 0x3F);
    out.insert(c);
    // Advancing by the full length, even past the end, is what stops the loop after a sequence cut
    // short.
    i += length;
  }
}

// Only values of at least 0x80 arrive here, so no one-byte form is needed. Each branch writes the
// lead and middle bytes, and the last continuation byte is added after. For example, 0x4E2D gives
// E4 B8 AD.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
}

}  // namespace

int main(int argc, char** argv) {
  // Only the output path is required; with no input files, an empty constant is written.
  if (argc < 2) {
    std::fprintf(stderr, "usage: skin_characters <output.cpp> <file>...\n");
    return 2;
  }
  // The set keeps each character once, in ascending code point order, so the same inputs give the
  // same output whatever their order.
  std::set<char32_t> characters;
  for (int i = 2; i < argc; ++i) {
    std::string bytes;
    if (!ReadFile(argv[i], bytes)) {
      std::fprintf(stderr, "skin_characters: cannot read %s\n", argv[i]);
      return 1;
    }
    const std::string name = argv[i];
    // The suffix test is case-sensitive and needs at least one character before ".txt".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) {
      AddUtf16Le(bytes, characters);
    } else {
      AddUtf8(bytes, characters);
    }
  }
  std::string text;
  for (char32_t c : characters) {
    // Only non-ASCII scalar values are kept. Surrogates, values above 0x10FFFF and U+FEFF, the
    // mark a UTF-8 file may begin with, are dropped.
    if (c >= 0x80 && c <= 0x10FFFF && (c < 0xD800 || c >= 0xE000) && c != 0xFEFF) AppendUtf8(c, text);
  }
  std::string source =
      "// Written by tools/skin_characters from the skins, language tables and menus.\n"
      "#include \"resources/skin_characters.h\"\n\nnamespace resources {\n\nconst char kSkinCharacters[] =";
  // Every byte is written as a two-digit \xHH escape, 32 per quoted literal, which the compiler
  // joins. Each escape is followed by a backslash or a quote, so none runs into the next.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i % 32 == 0) source += "\n    \"";
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(text[i]));
    source += escaped;
    if (i % 32 == 31 || i + 1 == text.size()) source += "\"";
  }
  // An empty set writes no literal, so an empty one keeps the declaration valid.
  if (text.empty()) source += " \"\"";
  source += ";\n\n}  // namespace resources\n";
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << source;
  // A failure to open or write the output shows in out.good() and gives exit code 1.
  return out.good() ? 0 : 1;
}
