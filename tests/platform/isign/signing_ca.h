#pragma once
// A throw-away certification authority of the test: it issues signing and
// encryption certificates for keys or requests and verifies what the
// library signs against them.
#include <string>

#include "isign/certificate.h"

namespace isign_test {

inline constexpr const char* kSigningUsage = "critical,digitalSignature,nonRepudiation";
inline constexpr const char* kEncryptionUsage = "critical,keyEncipherment,dataEncipherment";

isign::EvpPkeyPtr NewRsaKey(int bits);
isign::EvpPkeyPtr NewSm2Key();

class SigningCa {
 public:
  SigningCa();

  isign::X509Ptr Issue(EVP_PKEY* subjectKey, const std::string& commonName, const std::string& keyUsage);
  isign::X509Ptr IssueForRequest(X509_REQ* request, const std::string& keyUsage);
  X509* cert() const { return cert_.get(); }

  // True when `der` is a SignedData that carries `content`, verifies, and
  // chains to this CA.
  bool VerifySignedData(const isign::Bytes& der, const std::string& content) const;

 private:
  isign::EvpPkeyPtr key_;
  isign::X509Ptr cert_;
  long nextSerial_ = 0x1001;
};

// The authority's side of a double certificate: an encryption key of its
// own, sealed so that only the signing key on the token opens it. Both
// parts are Base64: the AES-256 key encrypted to `signingCert`'s RSA key
// (PKCS#1 v1.5), and the key's PKCS#8 wrapped with it (RFC 5649).
struct Envelope {
  std::string symmetric;
  std::string asymmetric;
};
Envelope Seal(EVP_PKEY* encryptionKey, X509* signingCert);

// A plain signature over `message` with `hash`, checked with the
// certificate's public key.
bool VerifyPlain(X509* cert, const EVP_MD* hash, const std::string& message, const isign::Bytes& signature);

}  // namespace isign_test
