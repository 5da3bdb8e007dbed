/*
 * Checks a page's request parameters against a fixed table of key types and yields the key kind,
 * size and hash, plus whether an envelope will be opened. The checks run in order (type, length,
 * digest, sub type), and the first that fails throws isign::Failure, so no half-filled choice is
 * returned.
 */
#include "certenroll/request_choice.h"

#include <strings.h>

#include <array>
#include <string>

#include "isign/failure.h"

namespace certenroll {
namespace {

struct KeyTypeRule {
  std::string_view name;
  isign::KeyKind kind;
  // Unused places hold 0 here and "" in digests so both rows share one shape; the checks skip
  // those fillers, so a keyLength of 0 or an empty digest never matches.
  std::array<int, 3> bits;  // 0 = unused place
  std::array<std::string_view, 2> digests;
  // Envelopes are opened with RSA PKCS#1 v1.5; SM2 decryption has no
  // standard token mechanism.
  bool doubleAllowed;
};

constexpr std::array kKeyTypes{
    KeyTypeRule{"rsa", isign::KeyKind::Rsa, {1024, 2048, 4096}, {"sha1", "sha256"}, true},
    KeyTypeRule{"sm2", isign::KeyKind::Sm2, {256, 0, 0}, {"sm3", ""}, false},
};

constexpr int kSingle = 1;
constexpr int kDouble = 2;

// The size check comes first, which keeps strncasecmp within both views; these need not be
// NUL-terminated.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

RequestChoice ChooseRequest(std::string_view certType, std::string_view digest, int subType, int keyLength) {
  const KeyTypeRule* rule = nullptr;
  for (const KeyTypeRule& candidate : kKeyTypes) {
    if (SameName(candidate.name, certType)) rule = &candidate;
  }
  if (rule == nullptr) throw isign::Failure("unknown certificate type \"" + std::string(certType) + "\"");
  RequestChoice choice;
  choice.kind = rule->kind;

  bool lengthAllowed = false;
  for (const int bits : rule->bits) lengthAllowed = lengthAllowed || (bits != 0 && bits == keyLength);
  if (!lengthAllowed) {
    throw isign::Failure("a " + std::string(rule->name) + " key of " + std::to_string(keyLength) +
                         " bits cannot be requested");
  }
  choice.bits = keyLength;

  bool digestAllowed = false;
  for (const std::string_view name : rule->digests)
    digestAllowed = digestAllowed || (!name.empty() && SameName(name, digest));
  if (!digestAllowed) {
    throw isign::Failure("the digest \"" + std::string(digest) + "\" does not go with " + std::string(rule->name) +
                         " keys");
  }
  // FindHash runs after the table check, so a digest the table allows but FindHash does not know
  // still fails.
  choice.hash = isign::FindHash(digest);
  if (choice.hash == nullptr) throw isign::Failure("unknown digest \"" + std::string(digest) + "\"");

  if (subType != kSingle && subType != kDouble) {
    throw isign::Failure("unknown certificate sub type " + std::to_string(subType) + " (1 single, 2 double)");
  }
  if (subType == kDouble && !rule->doubleAllowed) {
    throw isign::Failure("double certificates need an RSA signing key");
  }
  choice.opensEnvelope = subType == kDouble;
  return choice;
}

}  // namespace certenroll
