#pragma once
// A private key that stays on its token: it signs by C_Sign, and nothing of
// it but its handle is ever in this process. The caller holds the module's
// lock and has logged the token in.
#include <optional>

#include "isign/certificate.h"
#include "isign/hash_algorithm.h"
#include "isign/pkcs11_module.h"

namespace isign {

enum class SignatureForm { Raw, Der };

class TokenKey {
 public:
  TokenKey(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key, KeyKind kind,
           std::optional<CK_MECHANISM_TYPE> sm2Mechanism)
      : f_(f), session_(session), key_(key), kind_(kind), sm2Mechanism_(sm2Mechanism) {}

  // The signature over `message` hashed with `hash`. RSA: the PKCS#1 v1.5
  // block (the same in both forms). SM2: r and s of 32 bytes each (Raw) or
  // their DER SEQUENCE (Der), which is what X.509 and CMS carry.
  Bytes Sign(const HashAlgorithm& hash, const Bytes& message, SignatureForm form) const;

 private:
  Bytes SignWith(CK_MECHANISM_TYPE mechanism, const Bytes& input) const;

  CK_FUNCTION_LIST* f_;
  CK_SESSION_HANDLE session_;
  CK_OBJECT_HANDLE key_;
  KeyKind kind_;
  std::optional<CK_MECHANISM_TYPE> sm2Mechanism_;
};

// SM2's DER SEQUENCE of r and s for the raw r || s; empty when malformed.
Bytes Sm2RawToDer(const Bytes& raw);

}  // namespace isign
