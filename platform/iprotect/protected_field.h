#pragma once
// One protected input field: its options and keys, and the characters typed
// into it, which never leave the library except sealed for the server. The
// characters live in a fixed buffer of locked memory (iprotect::LockedBlock)
// that is wiped when they change and when the field goes. Not thread-safe:
// CiProtectWrap locks.
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "iprotect/keyed_instance.h"
#include "iprotect/library_memory.h"

namespace iprotect {

class ProtectedField {
 public:
  static constexpr std::size_t kCapacity = 256;

  ProtectedField();
  ~ProtectedField();
  ProtectedField(const ProtectedField&) = delete;
  ProtectedField& operator=(const ProtectedField&) = delete;

  KeyedInstance& Options() { return m_options; }
  const KeyedInstance& Options() const { return m_options; }

  // Appends one printable character; false when the field is full (its
  // "max-length") or the character is a control character.
  bool Append(char32_t c);
  // Removes the last character; false when the field is empty.
  bool EraseLast();
  void Clear();

  int Length() const { return static_cast<int>(m_size); }
  // The strength grade as decimal text: "0" for an empty field, else the
  // number of character classes used (digits, lower case, upper case,
  // others), capped by the "degree-rule" ("rule_N" caps at N), and at most
  // "1" while the field is shorter than "min-length".
  std::string Degree() const;
  // An estimate of the content's strength in bits, as decimal text.
  std::string MeasureValue() const;
  // 0 when the content meets the options, else the first failed rule's code:
  // empty, shorter than "min-length", not matching "accept-regexp", lacking a
  // class that "required-content-type" demands (bits: 1 digit, 2 lower case,
  // 4 upper case, 8 other), simple (one character repeated or a rising or
  // falling run), or a word of "dictionary-filter" (comma-separated).
  int Verify() const;
  // The content converted by "plaintext-convert-type" and sealed.
  std::optional<Failure> SealedValue(std::string& sealed) const;

 private:
  // The content as UTF-8; the caller wipes it.
  std::string Utf8() const;
  int MinLength() const;
  int MaxLength() const;

  KeyedInstance m_options;
  LockedBlock m_memory{kCapacity * sizeof(char32_t)};
  char32_t* const m_chars = static_cast<char32_t*>(m_memory.Data());
  std::size_t m_size = 0;
};

}  // namespace iprotect
