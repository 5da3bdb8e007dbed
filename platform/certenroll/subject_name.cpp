/*
 * Turns a distinguished-name string into an OpenSSL X509_NAME. A Parser walks the text once with a
 * single cursor. It splits the text into relative names at ',' and into attributes at '+',
 * unescapes each value and checks it against its AttributeRule before going on. The rule table
 * maps each accepted type spelling to an OpenSSL NID, a character limit and a character class.
 * ParseSubjectName then adds the attributes in reverse order and opens a new RDN for the first
 * attribute of each group. Every problem throws isign::Failure through Refuse.
 */
#include "certenroll/subject_name.h"

#include <openssl/objects.h>
#include <strings.h>

#include <array>
#include <string>
#include <vector>

#include "isign/failure.h"

namespace certenroll {
namespace {

// The class a value's bytes are checked against in Allowed; every class also refuses control bytes
// below 0x20 and 0x7F.
enum class Charset {
  Utf8,       // any character but controls
  Printable,  // X.680's PrintableString
  Ascii,      // IA5String without controls
  Country,    // two letters
};

// One accepted attribute type: up to three case-insensitive spellings, the OpenSSL NID it is
// encoded as, its character limit and its character class.
struct AttributeRule {
  std::array<std::string_view, 3> names;  // "" = unused place
  int nid;
  std::size_t maxCharacters;  // the upper bounds of RFC 5280, appendix A
  Charset charset;
};

// FindRule scans this table in order and returns the first match, so a spelling listed twice
// resolves to the earlier entry; names[0] is the spelling used in encoding errors.
constexpr std::array kAttributes{
    AttributeRule{{"CN", "commonName", ""}, NID_commonName, 64, Charset::Utf8},
    AttributeRule{{"O", "organizationName", ""}, NID_organizationName, 64, Charset::Utf8},
    AttributeRule{{"OU", "organizationalUnitName", ""}, NID_organizationalUnitName, 64, Charset::Utf8},
    AttributeRule{{"L", "localityName", ""}, NID_localityName, 128, Charset::Utf8},
    AttributeRule{{"ST", "S", "stateOrProvinceName"}, NID_stateOrProvinceName, 128, Charset::Utf8},
    AttributeRule{{"C", "countryName", ""}, NID_countryName, 2, Charset::Country},
    AttributeRule{{"STREET", "streetAddress", ""}, NID_streetAddress, 128, Charset::Utf8},
    AttributeRule{{"T", "title", ""}, NID_title, 64, Charset::Utf8},
    AttributeRule{{"SERIALNUMBER", "serialNumber", ""}, NID_serialNumber, 64, Charset::Printable},
    AttributeRule{{"E", "EMAIL", "emailAddress"}, NID_pkcs9_emailAddress, 128, Charset::Ascii},
    AttributeRule{{"DC", "domainComponent", ""}, NID_domainComponent, 63, Charset::Ascii},
    AttributeRule{{"UID", "userId", ""}, NID_userId, 64, Charset::Utf8},
};

// Characters an escape may stand for besides space (RFC 4514, section 3).
constexpr std::string_view kSpecial = ",+\"\\<>;=#";

// One parsed attribute: rule points into the static kAttributes table, and value holds the
// unescaped bytes.
struct Attribute {
  const AttributeRule* rule;
  std::string value;
};

// Callers pass only the rest of the message, so "is empty" becomes "the subject DN is empty".
[[noreturn]] void Refuse(const std::string& why) { throw isign::Failure("the subject DN " + why); }

// A whole-name, case-insensitive match: "cn" and "COMMONNAME" both find the commonName rule, but
// "C" does not match "CN" because the lengths differ. Empty places are skipped.
const AttributeRule* FindRule(std::string_view name) {
  for (const AttributeRule& rule : kAttributes) {
    for (const std::string_view known : rule.names) {
      if (!known.empty() && known.size() == name.size() && strncasecmp(known.data(), name.data(), name.size()) == 0) {
        return &rule;
      }
    }
  }
  // An unknown type gives nullptr, which ParseAttribute turns into a refusal.
  return nullptr;
}

// The value of one hex digit in either case, or -1 for anything else; ParseEscape uses the -1 to
// reject a malformed hex escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number of characters of valid UTF-8 `text`, or -1.
long Utf8Characters(std::string_view text) {
  // The count goes up once per decoded character in the loop header, while i moves on by that
  // character's byte length. For "Aé" (41 C3 A9), i goes 0, 1, 3 and the count ends at 2.
  long count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t code = lead;
    // The lead byte fixes the sequence length and its payload bits. Lead bytes 0x80 to 0xC1 fall
    // through to the refusal below, which rejects stray continuation bytes and the C0/C1 leads.
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0x80) {
      return -1;
    }
    // A sequence cut off by the end of the text is invalid. This is checked before any
    // continuation byte is read, so the loop never reads past the view.
    if (i + length > text.size()) return -1;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      // Each continuation byte must be 10xxxxxx and adds six bits; C3 A9 gives (0x03 << 6) | 0x29
      // = 0xE9.
      if ((next & 0xC0) != 0x80) return -1;
      code = (code << 6) | (next & 0x3F);
    }
    // Refuses three-byte forms below U+0800 (such as E0 80 80), four-byte forms below U+10000,
    // code points above U+10FFFF and UTF-16 surrogates.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
    i += length;
  }
  return count;
}

// Checks one byte, not one character. For Utf8 the bytes of multi-byte characters pass, but Ascii
// refuses them, so an 'é' fails an email address.
bool Allowed(char c, Charset charset) {
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7F) return false;
  switch (charset) {
    case Charset::Utf8:
      return true;
    case Charset::Ascii:
      return u < 0x80;
    case Charset::Country:
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    case Charset::Printable:
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
             std::string_view(" '()+,-./:=?").find(c) != std::string_view::npos;
  }
  // Unreachable for the listed enumerators; it still gives a result for any value outside them.
  return false;
}

// The order matters. UTF-8 validity comes first, so the character count used for the empty and
// length checks means something; then come the byte classes, then the country and length limits.
// For C=CHN the bytes pass the Country class, but the count of 3 fails the two-letter check.
void CheckValue(const Attribute& attribute, std::string_view name) {
  const std::string what = "'s " + std::string(name);
  const long characters = Utf8Characters(attribute.value);
  if (characters < 0) Refuse(what + " is not UTF-8");
  if (characters == 0) Refuse(what + " is empty");
  for (const char c : attribute.value) {
    if (!Allowed(c, attribute.rule->charset)) Refuse(what + " holds a character it may not hold");
  }
  if (attribute.rule->charset == Charset::Country && characters != 2) Refuse(what + " must be two letters");
  if (static_cast<std::size_t>(characters) > attribute.rule->maxCharacters) {
    Refuse(what + " is longer than " + std::to_string(attribute.rule->maxCharacters) + " characters");
  }
}

// A single-pass cursor over the text. text_ is only a view, so the text must outlive the Parser;
// in ParseSubjectName the parser is a temporary, so it does.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Starts with one empty RDN. After each attribute, a ',' opens a new RDN and a '+' adds to the
  // current one, so "CN=a+UID=b,O=c" gives [[CN,UID],[O]]. A trailing separator makes
  // ParseAttribute refuse an attribute without a type.
  std::vector<std::vector<Attribute>> Parse() {
    std::vector<std::vector<Attribute>> rdns(1);
    for (;;) {
      rdns.back().push_back(ParseAttribute());
      SkipSpaces();
      if (AtEnd()) break;
      // ParseValue stops only at ',', '+' or the end, but a quoted value returns right after its
      // closing quote. Other characters can therefore land here, such as the x in CN="a"x.
      const char separator = text_[pos_++];
      if (separator == ',') {
        rdns.emplace_back();
      } else if (separator != '+') {
        Refuse("has an unexpected '" + std::string(1, separator) + "'");
      }
    }
    return rdns;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  void SkipSpaces() {
    while (!AtEnd() && text_[pos_] == ' ') ++pos_;
  }

  Attribute ParseAttribute() {
    SkipSpaces();
    const std::size_t start = pos_;
    while (!AtEnd() && text_[pos_] != '=' && text_[pos_] != ',' && text_[pos_] != '+') ++pos_;
    std::string_view name = text_.substr(start, pos_ - start);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) Refuse("has an attribute without a type");
    if (AtEnd() || text_[pos_] != '=') Refuse("has no '=' after " + std::string(name));
    ++pos_;
    const AttributeRule* rule = FindRule(name);
    if (rule == nullptr) Refuse("has an unknown attribute type " + std::string(name));
    SkipSpaces();
    // The name as the caller spelled it is passed on only for messages.
    Attribute attribute{rule, ParseValue(name)};
    CheckValue(attribute, name);
    return attribute;
  }

  std::string ParseValue(std::string_view name) {
    // A hex-encoded value starting with '#' is refused, not decoded.
    if (!AtEnd() && text_[pos_] == '#')
      Refuse("'s " + std::string(name) + " is in the hexadecimal form, which is not accepted");
    if (!AtEnd() && text_[pos_] == '"') return ParseQuoted(name);
    std::string value;
    std::size_t kept = 0;  // the length up to the last escaped character
    while (!AtEnd() && text_[pos_] != ',' && text_[pos_] != '+') {
      const char c = text_[pos_++];
      if (c == '\\') {
        value += ParseEscape(name);
        kept = value.size();
      } else if (c == '"' || c == ';' || c == '<' || c == '>') {
        Refuse("'s " + std::string(name) + " holds an unescaped '" + std::string(1, c) + "'");
      } else {
        value += c;
      }
    }
    // Spaces before a separator belong to the layout, unless escaped.
    while (value.size() > kept && value.back() == ' ') value.pop_back();
    return value;
  }

  // Called with pos_ on the opening quote. Inside quotes, ',', '+', ';' and edge spaces are plain
  // characters and are kept, while a backslash still starts an escape, so \" gives a literal
  // quote.
  std::string ParseQuoted(std::string_view name) {
    ++pos_;
    std::string value;
    for (;;) {
      if (AtEnd()) Refuse("'s " + std::string(name) + " has no closing quote");
      const char c = text_[pos_++];
      if (c == '"') break;
      value += c == '\\' ? ParseEscape(name) : c;
    }
    return value;
  }

  // Called with pos_ just past the backslash. A special character or a space stands for itself;
  // otherwise two hex digits give one raw byte. So \C3\A9 yields the two bytes of 'é', which
  // CheckValue later validates as a whole.
  char ParseEscape(std::string_view name) {
    if (AtEnd()) Refuse("ends inside an escape");
    const char c = text_[pos_];
    if (kSpecial.find(c) != std::string_view::npos || c == ' ') {
      ++pos_;
      return c;
    }
    // Checks that a second character exists before reading it, so \4 at the end of the text is an
    // unknown escape, not a read past the end.
    if (pos_ + 1 < text_.size() && HexDigit(c) >= 0 && HexDigit(text_[pos_ + 1]) >= 0) {
      const int byte = HexDigit(c) * 16 + HexDigit(text_[pos_ + 1]);
      pos_ += 2;
      return static_cast<char>(byte);
    }
    // Refuse never returns, so no value is needed after it.
    Refuse("'s " + std::string(name) + " has an unknown escape");
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

// Only truly empty input is refused here. A text of only spaces reaches the parser and fails there
// as an attribute without a type.
isign::X509NamePtr ParseSubjectName(std::string_view text) {
  if (text.empty()) Refuse("is empty");
  const std::vector<std::vector<Attribute>> rdns = Parser(text).Parse();
  // X509_NAME_new returns null only when allocation fails.
  isign::X509NamePtr name(X509_NAME_new());
  if (!name) throw isign::Failure("out of memory");
  // The text names the most specific part first; the encoding starts with
  // the least specific one (and the name prints back in the text's order).
  for (auto rdn = rdns.rbegin(); rdn != rdns.rend(); ++rdn) {
    // The last argument of X509_NAME_add_entry_by_NID is 0 for the first attribute of each group,
    // which starts a new RDN. After that it is -1, which joins the previous entry's RDN, and loc
    // -1 appends each entry at the end. For CN=a+UID=b,O=c the entries go in as O (new), UID
    // (new), then CN (same RDN as UID).
    bool first = true;
    for (auto part = rdn->rbegin(); part != rdn->rend(); ++part) {
      const Attribute& attribute = *part;
      if (X509_NAME_add_entry_by_NID(name.get(), attribute.rule->nid, MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(attribute.value.data()),
                                     static_cast<int>(attribute.value.size()), -1, first ? 0 : -1) != 1) {
        // Any failure from OpenSSL is reported with the rule's first spelling, such as CN, not the
        // caller's spelling.
        Refuse("has a " + std::string(attribute.rule->names[0]) + " that cannot be encoded");
      }
      first = false;
    }
  }
  return name;
}

}  // namespace certenroll
