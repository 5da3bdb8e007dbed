#pragma once
// The sealed encryption key of a double certificate as the authority sends
// it (docs/certenroll_formats.md): Base64 of the DER of
//
//   EncryptionKeyEnvelope ::= SEQUENCE {
//     version        INTEGER (1),
//     keyEncryption  AlgorithmIdentifier,  -- rsaEncryption (PKCS#1 v1.5)
//     encryptedKey   OCTET STRING,         -- an AES-256 key, sealed to the signing key
//     keyWrap        AlgorithmIdentifier,  -- id-aes256-wrap-pad (RFC 5649)
//     wrappedKey     OCTET STRING }        -- the encryption key's PKCS#8, wrapped
//
// Only the structure is read here; both parts are opened on the token.
#include <string_view>

#include "isign/certificate.h"

namespace certenroll {

struct KeyEnvelope {
  isign::Bytes encryptedKey;
  isign::Bytes wrappedKey;
};

// Throws isign::Failure when the text is not such an envelope.
KeyEnvelope ParseKeyEnvelope(std::string_view base64);

}  // namespace certenroll
