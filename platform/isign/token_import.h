#pragma once
// The steps of storing an authority's answer on a token, shared by the
// signing and the enrollment libraries: finding the key pair a certificate
// belongs to, storing a certificate beside it, and opening a double
// certificate's encryption-key envelope with the signing key on the token
// (docs/isign_formats.md). Callers hold the module's lock.
#include <initializer_list>
#include <vector>

#include "isign/key_enrollment.h"
#include "isign/pkcs11_module.h"

namespace isign {

// Where a certificate's key pair lives: its token, CKA_ID and CKA_LABEL.
struct KeyPairPlace {
  Token token;
  Bytes id;
  Bytes label;
};

// The attribute by which a token's key object shows it is the half of the
// certificate's key pair (the RSA modulus or the SM2 point), and the value
// the certificate's public key gives it; empty when unreadable.
CK_ATTRIBUTE_TYPE MatchType(KeyKind kind);
Bytes MatchValue(EVP_PKEY* key, KeyKind kind);
// Tokens may write a modulus with leading zero bytes.
Bytes WithoutLeadingZeros(Bytes value);

void DestroyObjects(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, std::initializer_list<CK_OBJECT_HANDLE> objects);

// The token and key pair of `request.signCert` (or of `request.keyId`),
// searched by public keys first and, logged in, by private keys; throws
// Failure when no token holds it.
KeyPairPlace LocateKeyPair(Pkcs11Module& module, const ImportRequest& request, const PinEntry& pinEntry);

// The private key with CKA_ID `id`; throws Failure when there is none.
CK_OBJECT_HANDLE PrivateKeyById(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, const Bytes& id);

// Stores `cert` under the key pair's id and label. A certificate already
// there for the same pair is kept when equal (answering CK_INVALID_HANDLE)
// and replaced when not (a renewed certificate for the same key); answers
// the object made.
CK_OBJECT_HANDLE StoreCertificate(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, X509* cert, const Bytes& id,
                                  const Bytes& label);

// Opens the envelope of `request`'s encryption key with `signingKey` and
// stores the key and `request.encCert` under `label`. Answers the objects
// made (none when they were imported before); on failure nothing of it
// stays on the token.
std::vector<CK_OBJECT_HANDLE> ImportEncryptionKey(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session,
                                                  CK_OBJECT_HANDLE signingKey, const ImportRequest& request,
                                                  const Bytes& label);

}  // namespace isign
