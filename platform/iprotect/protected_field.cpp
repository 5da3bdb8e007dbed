/*
 * Holds the characters typed into one protected field, checks them against the field's options,
 * and seals them for the server. Characters sit as code points in the locked buffer `m_chars`,
 * with `m_size` of them in use. `Append`, `EraseLast` and `Clear` edit the buffer, keeping removed
 * slots zeroed. `Degree`, `MeasureValue` and `Verify` read it through the character classes below.
 * `SealedValue` turns the content into UTF-8, optionally digests it, and hands it to the options'
 * `Seal`. Each UTF-8 copy is kept in a `WipedText`, so it is wiped on every way out of a function.
 */
#include "iprotect/protected_field.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <bit>
#include <cctype>
#include <regex>

#include "iprotect/codec.h"
#include "iprotect/library_memory.h"

namespace iprotect {
namespace {

// The values are single bits, so OR-ing the classes of all characters gives a mask of the classes
// used. `Degree` counts its bits, and `Verify` compares it with "required-content-type".
enum CharClass { kDigit = 1, kLower = 2, kUpper = 4, kOther = 8 };

// Only ASCII digits and letters have classes of their own; every other character, including
// non-ASCII letters, counts as kOther.
int ClassOf(char32_t c) {
  if (c >= U'0' && c <= U'9') return kDigit;
  if (c >= U'a' && c <= U'z') return kLower;
  if (c >= U'A' && c <= U'Z') return kUpper;
  return kOther;
}

// Only a text that is wholly a decimal int gives a number. For example, "12x", "" or a value out
// of int range all give `fallback`.
int NumberOr(const std::string& text, int fallback) {
  int value = fallback;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : fallback;
}

// Encoded here rather than with the win32 conversions: the caller reserves
// the whole result once, so no reallocation leaves a partial copy of the
// content behind in freed memory.
void AppendUtf8(std::string& out, char32_t c) {
  // Picks one to four bytes by the code point's range. For example, U+00E9 gives 0xC3 0xA9.
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Front ends write a bare class, "[:print:]+", meaning printable characters;
// as a regular expression that would be the set of the letters ":print".
std::string AcceptPattern(std::string pattern) {
  // For example, "[:print:]+" becomes "[[:print:]]+". A pattern with no closing ":]" is left as it
  // is.
  if (pattern.starts_with("[:")) {
    const std::size_t close = pattern.find(":]");
    if (close != std::string::npos) pattern = "[" + pattern.substr(0, close + 2) + "]" + pattern.substr(close + 2);
  }
  return pattern;
}

// All one character, or a run rising or falling by one ("123456", "fedcba").
bool IsSimple(const char32_t* chars, std::size_t size) {
  // A single character counts as simple, but `Verify` only gets here once the "min-length" check
  // has passed.
  if (size < 2) return true;
  // The step is fixed by the first pair, and every later pair must match it. "aaaa" has step 0 and
  // "4321" has step -1, so both are simple. "1357" has step 2 and is not.
  const long step = static_cast<long>(chars[1]) - static_cast<long>(chars[0]);
  if (step < -1 || step > 1) return false;
  for (std::size_t i = 2; i < size; ++i) {
    if (static_cast<long>(chars[i]) - static_cast<long>(chars[i - 1]) != step) return false;
  }
  return true;
}

bool InDictionary(const std::string& content, const std::string& words) {
  std::size_t start = 0;
  // Using <= lets the word after the last comma (or the only word) be tested. Empty words, as from
  // ",," or an empty list, never match.
  while (start <= words.size()) {
    const std::size_t end = std::min(words.find(',', start), words.size());
    const std::string_view word(words.data() + start, end - start);
    if (!word.empty() && word.size() == content.size() &&
        std::equal(word.begin(), word.end(), content.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// Wipes a UTF-8 copy of the content when it goes out of scope.
struct WipedText {
  std::string text;
  ~WipedText() { Wipe(text.data(), text.size()); }
};

}  // namespace

ProtectedField::ProtectedField() = default;
// `Clear` runs before the members are destroyed, so the characters are wiped while the locked
// block still exists.
ProtectedField::~ProtectedField() { Clear(); }

// Defaults to 6 when "min-length" is unset or not a number.
int ProtectedField::MinLength() const { return NumberOr(m_options.Property("min-length"), 6); }

int ProtectedField::MaxLength() const {
  // The clamp to kCapacity is what keeps `Append` from writing past the 256-slot buffer, even for
  // a larger "max-length".
  return std::clamp(NumberOr(m_options.Property("max-length"), 20), 0, static_cast<int>(kCapacity));
}

bool ProtectedField::Append(char32_t c) {
  if (c < 0x20 || c == 0x7F || c > 0x10FFFF) return false;
  // The current "max-length" is read on each call. Lowering it keeps characters already typed but
  // blocks new ones.
  if (m_size >= static_cast<std::size_t>(MaxLength())) return false;
  m_chars[m_size++] = c;
  return true;
}

bool ProtectedField::EraseLast() {
  if (m_size == 0) return false;
  // Zeroes the removed slot so the character does not stay in memory past `m_size`.
  m_chars[--m_size] = 0;
  return true;
}

void ProtectedField::Clear() {
  // Wipes all kCapacity slots, not just the first `m_size` ones.
  Wipe(m_chars, kCapacity * sizeof(char32_t));
  m_size = 0;
}

std::string ProtectedField::Degree() const {
  if (m_size == 0) return "0";
  int classes = 0;
  for (std::size_t i = 0; i < m_size; ++i) classes |= ClassOf(m_chars[i]);
  // One point per class used. For example, "Ab1" gives 3.
  int grade = std::popcount(static_cast<unsigned>(classes));
  const std::string rule = m_options.Property("degree-rule");
  const int cap = rule.starts_with("rule_") ? NumberOr(rule.substr(5), 3) : 3;
  grade = std::min(grade, std::max(cap, 1));
  // For example, "Ab1" with the default "min-length" 6 is graded "1".
  if (static_cast<int>(m_size) < MinLength()) grade = std::min(grade, 1);
  return std::to_string(grade);
}

std::string ProtectedField::MeasureValue() const {
  int classes = 0;
  for (std::size_t i = 0; i < m_size; ++i) classes |= ClassOf(m_chars[i]);
  // Each class used adds its character count to the pool. For example, "abc123" gives a pool of 36
  // and floor(6 × log2 36) = floor(31.02), so "31".
  const int pool = (classes & kDigit ? 10 : 0) + (classes & kLower ? 26 : 0) + (classes & kUpper ? 26 : 0) +
                   (classes & kOther ? 33 : 0);
  if (pool == 0) return "0";
  return std::to_string(static_cast<int>(std::floor(m_size * std::log2(pool))));
}

std::string ProtectedField::Utf8() const {
  std::string text;
  // No code point takes more than four UTF-8 bytes, so this single reserve means `AppendUtf8`
  // never reallocates.
  text.reserve(m_size * 4);
  for (std::size_t i = 0; i < m_size; ++i) AppendUtf8(text, m_chars[i]);
  return text;
}

int ProtectedField::Verify() const {
  if (m_size == 0) return kContentEmpty;
  if (static_cast<int>(m_size) < MinLength()) return kContentTooShort;
  // Wiped on every return below, including the regex error path.
  const WipedText content{Utf8()};
  try {
    // The pattern is compiled on each call. An invalid one throws `std::regex_error`, which
    // becomes kContentRuleUnknown.
    const std::regex accept(AcceptPattern(m_options.Property("accept-regexp")));
    if (!std::regex_match(content.text, accept)) return kContentNotAccepted;
  } catch (const std::regex_error&) {
    return kContentRuleUnknown;
  }
  int classes = 0;
  for (std::size_t i = 0; i < m_size; ++i) classes |= ClassOf(m_chars[i]);
  // Only the four class bits count. For example, a required value of 6 (lower and upper case)
  // against "abc123" (mask 3) gives 3 & 6 = 2, so the result is kContentTypeMismatch.
  const int required = NumberOr(m_options.Property("required-content-type"), 0) & 0x0F;
  if ((classes & required) != required) return kContentTypeMismatch;
  if (IsSimple(m_chars, m_size)) return kContentSimple;
  if (InDictionary(content.text, m_options.Property("dictionary-filter"))) {
    return kContentInDictionary;
  }
  return kNoError;
}

std::optional<Failure> ProtectedField::SealedValue(std::string& sealed) const {
  if (m_size == 0) return Failure{kContentEmpty, "the field is empty"};
  const std::string convert = m_options.Property("plaintext-convert-type");
  WipedText plain{Utf8()};
  if (convert == "sha1" || convert == "sha256") {
    // A digest keyed by the account and salt options, for servers that keep
    // only digests of passwords.
    WipedText input{m_options.Property("account") + m_options.Property("salt") + plain.text};
    const std::optional<std::string> digest = DigestHex(convert == "sha1" ? "SHA1" : "SHA256", input.text);
    if (!digest) return Failure{kEncryptFailed, "digest failed"};
    // The plain text is wiped before its string is overwritten with the digest, which then becomes
    // the sealed content.
    Wipe(plain.text.data(), plain.text.size());
    plain.text = *digest;
  } else if (convert != "none") {
    return Failure{kConvertTypeInvalid, "unknown plaintext convert type"};
  }
  return m_options.Seal(plain.text, sealed);
}

}  // namespace iprotect
