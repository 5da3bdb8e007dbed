#include "bridge/qnicfca_arguments.h"

#include <array>

namespace {

constexpr std::size_t kP10ArgumentCount = 7;
constexpr std::size_t kImportArgumentCount = 5;

// The key lengths an RSA request may ask for; anything else keeps the first.
constexpr auto kRsaKeyLengths = std::to_array<int>({1024, 2048, 4096});
constexpr int kSm2KeyLength = 256;

std::string TextOf(const CfcaPageValue& value) {
  return value.kind == CfcaPageValue::Kind::kString ? value.text : std::string();
}

int IntOf(const CfcaPageValue& value) { return value.kind == CfcaPageValue::Kind::kInt ? value.number : 0; }

// ASCII letters only: the words compared are ASCII, and other text (a token
// label in Chinese) passes unchanged.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

int SubTypeOf(std::string_view word) {
  if (word == "single") return 1;
  if (word == "double") return 2;
  return 0;
}

// An RSA key length the page gave as an integer or as its decimal text.
int RsaKeyLength(const CfcaPageValue& value) {
  for (int length : kRsaKeyLengths) {
    if (value.kind == CfcaPageValue::Kind::kInt && value.number == length) return length;
    if (value.kind == CfcaPageValue::Kind::kString && value.text == std::to_string(length)) return length;
  }
  return kRsaKeyLengths[0];
}

}  // namespace

std::optional<P10RequestArgs> NormaliseP10Request(std::span<const CfcaPageValue> args) {
  if (args.size() != kP10ArgumentCount) return std::nullopt;
  P10RequestArgs request;
  request.certType = Lower(TextOf(args[0]));
  request.digest = Lower(TextOf(args[1]));
  // The subtype word ignores case here, unlike the import's.
  request.subType = SubTypeOf(Lower(TextOf(args[2])));
  if (request.certType == "rsa") {
    request.keyLength = RsaKeyLength(args[3]);
  } else if (request.certType == "sm2") {
    request.keyLength = kSm2KeyLength;
  }
  request.cspName = Lower(TextOf(args[4]));
  request.subjectDn = TextOf(args[5]);
  request.signFlags = IntOf(args[6]);
  if (request.certType.empty() || request.digest.empty() || request.cspName.empty() || request.subjectDn.empty()) {
    return std::nullopt;
  }
  return request;
}

std::optional<SignCertImportArgs> NormaliseSignCertImport(std::span<const CfcaPageValue> args) {
  if (args.size() != kImportArgumentCount) return std::nullopt;
  SignCertImportArgs import;
  // Compared as given: "Double" is no double certificate.
  import.subType = SubTypeOf(TextOf(args[0]));
  import.signCert = TextOf(args[1]);
  if (import.signCert.empty()) return std::nullopt;
  if (import.subType == 2) {
    import.encPrivateKey = TextOf(args[2]);
    import.encPublicKey = TextOf(args[3]);
    if (import.encPrivateKey.empty() || import.encPublicKey.empty()) return std::nullopt;
  }
  import.signFlags = IntOf(args[4]);
  return import;
}
