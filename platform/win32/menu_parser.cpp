/*
 * Turns menu resource text into a MenuTree by recursive descent: a Lexer yields one Token at a
 * time, and the Parser keeps a single lookahead token that each rule inspects and advances past.
 * Any lexer failure or unexpected token fails the whole parse with a null tree; no partial menu is
 * returned.
 */
#include <cwctype>

#include "win32/menu.h"
#include "win32/menu_tree.h"

namespace win32::detail {
namespace {

struct Token {
  enum Kind { kWord, kString, kNumber, kComma, kOpen, kClose, kEnd } kind = kEnd;
  std::wstring text;
  UINT number = 0;
};

class Lexer {
 public:
  explicit Lexer(std::wstring_view text) : text_(text) {}

  // False on a malformed string or character.
  bool Next(Token& token) {
    SkipSpaceAndComments();
    token = Token{};
    // End of text is not an error: it yields a kEnd token, which Parse requires after the final
    // close.
    if (pos_ >= text_.size()) return true;
    const wchar_t c = text_[pos_];
    if (c == L',') return Single(token, Token::kComma);
    if (c == L'{') return Single(token, Token::kOpen);
    if (c == L'}') return Single(token, Token::kClose);
    if (c == L'"') return String(token);
    if (std::iswdigit(c)) return Number(token);
    if (std::iswalpha(c) || c == L'_') {
      while (pos_ < text_.size() && (std::iswalnum(text_[pos_]) || text_[pos_] == L'_')) {
        // Words are upper-cased, so keywords such as begin or Menuitem match in any case.
        token.text += static_cast<wchar_t>(std::towupper(text_[pos_++]));
      }
      token.kind = token.text == L"BEGIN" ? Token::kOpen : token.text == L"END" ? Token::kClose : Token::kWord;
      return true;
    }
    return false;
  }

 private:
  void SkipSpaceAndComments() {
    while (pos_ < text_.size()) {
      // U+FEFF counts as space, so a byte-order mark left in text decoded from UTF-8 is skipped.
      if (std::iswspace(text_[pos_]) || text_[pos_] == L'\uFEFF') {
        ++pos_;
      } else if (text_.substr(pos_, 2) == L"//") {
        while (pos_ < text_.size() && text_[pos_] != L'\n') ++pos_;
      } else {
        return;
      }
    }
  }
  bool Single(Token& token, Token::Kind kind) {
    token.kind = kind;
    ++pos_;
    return true;
  }
  bool String(Token& token) {
    token.kind = Token::kString;
    for (++pos_; pos_ < text_.size(); ++pos_) {
      const wchar_t c = text_[pos_];
      // A string may not span lines; a missing closing quote also fails, at end of text.
      if (c == L'\n') return false;
      if (c == L'"') {
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == L'"') {
          token.text += L'"';
          ++pos_;
          continue;
        }
        ++pos_;
        return true;
      }
      // Only \t is an escape; any other backslash is kept as written.
      if (c == L'\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] == L't') {
        token.text += L'\t';
        ++pos_;
        continue;
      }
      token.text += c;
    }
    return false;
  }
  bool Number(Token& token) {
    token.kind = Token::kNumber;
    unsigned long value = 0;
    while (pos_ < text_.size() && std::iswdigit(text_[pos_])) {
      value = value * 10 + static_cast<unsigned long>(text_[pos_++] - L'0');
      // Checked after each digit, so "65535" passes while "65536" fails at its last digit.
      if (value > 0xFFFF) return false;  // command identifiers are 16 bits
    }
    token.number = static_cast<UINT>(value);
    return true;
  }

  std::wstring_view text_;
  std::size_t pos_ = 0;
};

class Parser {
 public:
  explicit Parser(std::wstring_view text) : lexer_(text) {}

  std::unique_ptr<MenuTree> Parse(std::wstring* error) {
    auto menu = std::make_unique<MenuTree>();
    bool ok = Advance();
    // An optional "NAME MENU" header, as in a resource script.
    if (ok && (token_.kind == Token::kNumber || token_.kind == Token::kWord)) {
      // The first token is a name (word or number) only in a header, since a body starts with
      // BEGIN or {; the name must then be followed by MENU.
      ok = Advance() && token_.kind == Token::kWord && token_.text == L"MENU" && Advance();
    }
    ok = ok && Expect(Token::kOpen) && Items(*menu) && Expect(Token::kClose) && token_.kind == Token::kEnd;
    if (!ok) {
      // itemsRead_ counts items begun at any depth, so an error inside the third item read reports
      // "near item 3".
      if (error) *error = L"menu text: unexpected input near item " + std::to_wstring(itemsRead_);
      return nullptr;
    }
    return menu;
  }

 private:
  bool Advance() { return lexer_.Next(token_); }
  bool Expect(Token::Kind kind) { return token_.kind == kind && Advance(); }

  bool Items(MenuTree& menu) {
    // Stops at the first non-word token, leaving the closing brace to the caller's Expect; an
    // empty BEGIN END gives an empty tree.
    while (token_.kind == Token::kWord) {
      ++itemsRead_;
      MenuItem item;
      if (token_.text == L"POPUP") {
        if (!Advance() || token_.kind != Token::kString) return false;
        item.text = token_.text;
        item.popup = std::make_unique<MenuTree>();
        if (!Advance() || !Options(item) || !Expect(Token::kOpen) || !Items(*item.popup) || !Expect(Token::kClose)) {
          return false;
        }
      } else if (token_.text == L"MENUITEM") {
        if (!Advance()) return false;
        if (token_.kind == Token::kWord && token_.text == L"SEPARATOR") {
          item.separator = true;
          if (!Advance()) return false;
        } else {
          if (token_.kind != Token::kString) return false;
          item.text = token_.text;
          if (!Advance() || !Expect(Token::kComma) || token_.kind != Token::kNumber) return false;
          item.id = token_.number;
          if (!Advance() || !Options(item)) return false;
        }
      } else {
        return false;
      }
      menu.items.push_back(std::move(item));
    }
    return true;
  }

  // [, OPTION]... after an item.
  bool Options(MenuItem& item) {
    // Commas between options are optional: ", CHECKED GRAYED" sets MF_CHECKED | MF_GRAYED (9), but
    // a comma not followed by an option fails.
    while (token_.kind == Token::kComma || IsOption()) {
      if (token_.kind == Token::kComma && !Advance()) return false;
      if (!IsOption()) return false;
      if (token_.text == L"CHECKED") item.state |= MF_CHECKED;
      if (token_.text == L"GRAYED") item.state |= MF_GRAYED;
      if (token_.text == L"INACTIVE") item.state |= MF_DISABLED;
      if (!Advance()) return false;
    }
    return true;
  }
  bool IsOption() const {
    return token_.kind == Token::kWord &&
           (token_.text == L"CHECKED" || token_.text == L"GRAYED" || token_.text == L"INACTIVE");
  }

  Lexer lexer_;
  Token token_;
  int itemsRead_ = 0;
};

}  // namespace

std::unique_ptr<MenuTree> ParseMenuText(std::wstring_view text, std::wstring* error) {
  return Parser(text).Parse(error);
}

}  // namespace win32::detail
