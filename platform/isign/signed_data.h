#pragma once
// PKCS#7/CMS SignedData and PKCS#10 requests built with OpenSSL around a
// signature made elsewhere (on the token): OpenSSL assembles and encodes,
// the signer callback signs the exact bytes the structure covers.
#include <functional>
#include <string>

#include "isign/certificate.h"
#include "isign/hash_algorithm.h"

namespace isign {

// Signs `message` (the callback hashes it) and answers the signature in the
// form the structure carries; throws Failure.
using MessageSigner = std::function<Bytes(const Bytes& message)>;

enum class SignedAttributes { None, ContentTypeTimeDigest };

// DER of a SignedData that carries `content`, the signer's certificate and
// one signer. With SignedAttributes::None the signature covers the content
// itself, so it equals a plain signature over the content.
Bytes BuildSignedData(X509* cert, KeyKind kind, const HashAlgorithm& hash, const Bytes& content,
                      SignedAttributes attributes, const MessageSigner& sign);

// DER of a PKCS#10 request for `publicKey` with the subject CN=`commonName`.
Bytes BuildRequest(EVP_PKEY* publicKey, KeyKind kind, const std::string& commonName, const HashAlgorithm& hash,
                   const MessageSigner& sign);
// The same with a whole subject name.
Bytes BuildRequest(EVP_PKEY* publicKey, KeyKind kind, const X509_NAME* subject, const HashAlgorithm& hash,
                   const MessageSigner& sign);

// The name CN=`commonName`; throws Failure when it cannot be one.
X509NamePtr CommonNameSubject(const std::string& commonName);

}  // namespace isign
