#pragma once
// Enrollment on a token: a key pair made there with its PKCS#10 request, and
// the certificates the authority sends back stored beside their keys,
// including an encryption key that arrives in an envelope only the signing
// key opens (docs/isign_formats.md). The caller holds the module's lock.
#include <optional>
#include <string>

#include "isign/certificate.h"
#include "isign/hash_algorithm.h"
#include "isign/pin_entry.h"
#include "isign/pkcs11_module.h"

namespace isign {

inline constexpr std::size_t kMaxSubjectCn = 64;  // X.520's upper bound
inline constexpr std::size_t kMaxContainerName = 128;
inline constexpr std::size_t kMaxImportText = 64 * 1024;

struct KeyRequest {
  KeyKind kind = KeyKind::Rsa;
  int bits = 2048;
  KeySpec spec = KeySpec::Signature;
  // The key will open the envelope of a double certificate's encryption key.
  bool opensEnvelope = false;
  std::string subjectCn;
  // A whole subject name in place of CN=subjectCn.
  X509NamePtr subject;
  // The request's digest; null = SHA256 for RSA keys, SM3 for SM2 keys.
  const HashAlgorithm* hash = nullptr;
  std::string label;  // "" = a new unique label
};

struct MadeRequest {
  Bytes keyId;    // the pair's CKA_ID
  Bytes request;  // DER of the PKCS#10 request
};

// The token must be logged in. On failure nothing stays on the token.
MadeRequest MakeKeyAndRequest(Pkcs11Module& module, const Token& token, const KeyRequest& request,
                              std::optional<CK_MECHANISM_TYPE> sm2Mechanism);

struct ImportRequest {
  X509Ptr signCert;
  Bytes keyId;      // empty: the key pair is found by the certificate's public key
  X509Ptr encCert;  // null for a single certificate
  Bytes symmCipher;
  Bytes asymCipher;
};

// Finds the token holding the signing certificate's key pair, logs it in and
// stores the certificates; throws Failure.
void ImportCertificates(Pkcs11Module& module, const ImportRequest& request, const PinEntry& pinEntry);

}  // namespace isign
