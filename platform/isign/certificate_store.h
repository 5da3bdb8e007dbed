#pragma once
// The X.509 certificates on a module's tokens. Certificates are public
// objects, so listing them needs no login; the key pair a certificate belongs
// to shares its CKA_ID.
#include <string>
#include <vector>

#include "isign/certificate.h"
#include "isign/pkcs11_module.h"

namespace isign {

struct TokenCertificate {
  Token token;
  Bytes id;
  std::string label;
  Bytes der;
  X509Ptr cert;
  KeyKind kind = KeyKind::Other;
  KeySpec spec = KeySpec::Exchange;
};

// Certificates of the tokens labelled `tokenLabel` ("" = every token), in
// slot order, then by container name. A token that cannot be read is skipped.
std::vector<TokenCertificate> ListCertificates(Pkcs11Module& module, const std::string& tokenLabel);

// The fields of one certificate as the pages receive them (JSON object).
std::string CertificateJson(const TokenCertificate& entry, bool detailed);

}  // namespace isign
