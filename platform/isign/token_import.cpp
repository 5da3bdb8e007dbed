/*
 * Finds which token and key pair a certificate belongs to, stores certificates beside key pairs
 * and imports a double certificate's encryption key, all through PKCS#11 calls on sessions the
 * caller supplies. Key pairs are matched by comparing the certificate's RSA modulus or SM2 point,
 * as MatchValue derives it, with the CKA_MODULUS or CKA_EC_POINT a key object reports: first among
 * public keys, then among private keys after logging in. StoreCertificate keeps an equal
 * certificate and replaces a different one under the same CKA_ID, creating the new object before
 * destroying the old. ImportEncryptionKey unwraps a session AES key with the signing key, then the
 * RSA encryption key with that. It checks the modulus against the encryption certificate and
 * destroys what it made when a later step fails.
 */
#include "isign/token_import.h"

#include <openssl/core_names.h>

#include <optional>

#include "isign/failure.h"
#include "isign/token_objects.h"

namespace isign {
namespace {

// Named constants are needed because Attr stores the address of its value, which must outlive the
// template that points at it.
constexpr CK_BBOOL kYes = CK_TRUE;
constexpr CK_BBOOL kNo = CK_FALSE;

// Big-endian bytes with no leading zeros; a number of zero gives an empty result.
Bytes BignumBytes(const BIGNUM* number) {
  Bytes out(static_cast<std::size_t>(BN_num_bytes(number)));
  BN_bn2bin(number, out.data());
  return out;
}

// The DER OCTET STRING around `content`, as CKA_EC_POINT holds a point.
Bytes OctetString(const Bytes& content) {
  // A 65-byte content encodes as 04 41 followed by the 65 bytes; any failure answers empty, which
  // callers treat as unreadable.
  ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
  unsigned char* der = nullptr;
  int size = 0;
  if (octets != nullptr && ASN1_OCTET_STRING_set(octets, content.data(), static_cast<int>(content.size())) == 1) {
    size = i2d_ASN1_OCTET_STRING(octets, &der);
  }
  ASN1_OCTET_STRING_free(octets);
  if (size <= 0) return {};
  Bytes out(der, der + size);
  OPENSSL_free(der);
  return out;
}

// Encodes `value` through `encode`, a lambda adapting a typed i2d function; empty when encoding
// fails.
Bytes Der(int (*encode)(const void*, unsigned char**), const void* value) {
  unsigned char* der = nullptr;
  const int size = encode(value, &der);
  if (size <= 0) return {};
  Bytes out(der, der + size);
  OPENSSL_free(der);
  return out;
}

// The first token object of `keyClass` that is the certificate's key
// pair's half, by id when one is given, else by its public key.
std::optional<KeyPairPlace> FindKeyPair(Pkcs11Module& module, const Token& token, CK_OBJECT_CLASS keyClass,
                                        const ImportRequest& request, KeyKind kind, const Bytes& match) {
  const TokenObjects objects(module.f(), module.Session(token));
  // The template points into request.keyId and match, which both outlive the search.
  std::vector<CK_ATTRIBUTE> search{Attr(CKA_CLASS, keyClass)};
  if (!request.keyId.empty()) {
    search.push_back(AttrBytes(CKA_ID, request.keyId));
  } else {
    search.push_back(AttrBytes(MatchType(kind), match));
  }
  // Each hit is read back and compared, because a search by keyId does not constrain the public
  // value; RSA moduli are compared without leading zeros, which tokens may prepend.
  for (const CK_OBJECT_HANDLE object : objects.Find(search)) {
    Bytes value = objects.Read(object, MatchType(kind));
    if (kind == KeyKind::Rsa) value = WithoutLeadingZeros(std::move(value));
    if (value != match) {
      // A key named by keyId whose public value differs is an error rather than a reason to keep
      // looking.
      if (!request.keyId.empty())
        throw Failure("the certificate does not belong to the key named by the sign-object key");
      continue;
    }
    Bytes id = objects.Read(object, CKA_ID);
    // The id is how the key pair is addressed later, so a key without one cannot be used.
    if (id.empty()) throw Failure("the certificate's key pair on the USB key has no identifier");
    // The label is empty when the object has none or it cannot be read.
    return KeyPairPlace{token, std::move(id), objects.Read(object, CKA_LABEL)};
  }
  return std::nullopt;
}

}  // namespace

CK_ATTRIBUTE_TYPE MatchType(KeyKind kind) { return kind == KeyKind::Rsa ? CKA_MODULUS : CKA_EC_POINT; }

// RSA gives the modulus as minimal big-endian bytes, SM2 the public point wrapped in a DER OCTET
// STRING to match CKA_EC_POINT's form; any other kind, or a key that cannot be read, gives empty.
Bytes MatchValue(EVP_PKEY* key, KeyKind kind) {
  if (kind == KeyKind::Rsa) {
    BIGNUM* n = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) != 1) return {};
    Bytes out = BignumBytes(n);
    BN_free(n);
    return out;
  }
  if (kind == KeyKind::Sm2) {
    unsigned char point[256];
    size_t size = 0;
    // A point longer than the 256-byte buffer fails to read and gives empty.
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &size) != 1) return {};
    return OctetString(Bytes(point, point + size));
  }
  return {};
}

// Strips leading zero bytes but keeps at least one: {00,00,C3} becomes {C3}, {00} stays {00} and
// an empty value stays empty.
Bytes WithoutLeadingZeros(Bytes value) {
  std::size_t zeros = 0;
  while (zeros + 1 < value.size() && value[zeros] == 0) ++zeros;
  value.erase(value.begin(), value.begin() + static_cast<long>(zeros));
  return value;
}

// Handles equal to CK_INVALID_HANDLE are skipped and destroy results are ignored, so this can
// clean up after steps that made only some objects.
void DestroyObjects(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, std::initializer_list<CK_OBJECT_HANDLE> objects) {
  for (const CK_OBJECT_HANDLE object : objects) {
    if (object != CK_INVALID_HANDLE) f->C_DestroyObject(session, object);
  }
}

KeyPairPlace LocateKeyPair(Pkcs11Module& module, const ImportRequest& request, const PinEntry& pinEntry) {
  X509* cert = request.signCert.get();
  const KeyKind kind = KindOf(X509_get0_pubkey(cert));
  if (kind == KeyKind::Other) throw Failure("the signing certificate's key is neither RSA nor SM2");
  const Bytes match = MatchValue(X509_get0_pubkey(cert), kind);
  if (match.empty()) throw Failure("the signing certificate's public key cannot be read");

  std::optional<KeyPairPlace> found;
  const std::vector<Token> tokens = module.Tokens("");
  for (const Token& token : tokens) {
    // First pass, without logging in: the first token in list order whose public keys show the
    // certificate's key is taken.
    if ((found = FindKeyPair(module, token, CKO_PUBLIC_KEY, request, kind, match))) break;
  }
  // Some tokens keep no public key object: their private keys, visible once
  // logged in, show the same modulus or point.
  for (std::size_t i = 0; !found && i < tokens.size(); ++i) {
    // Tokens are logged in one by one in list order until one holds a match, so tokens before the
    // matching one are logged in as well.
    module.Login(tokens[i], pinEntry);
    found = FindKeyPair(module, tokens[i], CKO_PRIVATE_KEY, request, kind, match);
  }
  if (!found) throw Failure("no USB key holds the key pair of this certificate");
  return std::move(*found);
}

CK_OBJECT_HANDLE PrivateKeyById(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, const Bytes& id) {
  const CK_OBJECT_CLASS privateClass = CKO_PRIVATE_KEY;
  const auto keys = TokenObjects(f, session).Find({Attr(CKA_CLASS, privateClass), AttrBytes(CKA_ID, id)});
  if (keys.empty()) throw Failure("the USB key holds no private key for the signing certificate");
  // When several private keys share the id, the first one found is answered.
  return keys.front();
}

CK_OBJECT_HANDLE StoreCertificate(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, X509* cert, const Bytes& id,
                                  const Bytes& label) {
  const TokenObjects objects(f, session);
  const Bytes der = CertificateDer(cert);
  const CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
  // Certificates under the same id are looked up first: one with equal DER means nothing needs
  // storing.
  const auto existing = objects.Find({Attr(CKA_CLASS, certClass), AttrBytes(CKA_ID, id)});
  for (const CK_OBJECT_HANDLE object : existing) {
    if (objects.Read(object, CKA_VALUE) == der) return CK_INVALID_HANDLE;
  }
  // Subject, issuer and serial are stored in DER form; an encoding failure leaves the attribute
  // empty.
  const Bytes subject =
      Der([](const void* v, unsigned char** o) { return i2d_X509_NAME(static_cast<const X509_NAME*>(v), o); },
          X509_get_subject_name(cert));
  const Bytes issuer =
      Der([](const void* v, unsigned char** o) { return i2d_X509_NAME(static_cast<const X509_NAME*>(v), o); },
          X509_get_issuer_name(cert));
  const Bytes serial =
      Der([](const void* v, unsigned char** o) { return i2d_ASN1_INTEGER(static_cast<const ASN1_INTEGER*>(v), o); },
          X509_get0_serialNumber(cert));
  const CK_CERTIFICATE_TYPE x509 = CKC_X_509;
  // A persistent, non-private object, so the certificate can be read without logging in.
  std::vector<CK_ATTRIBUTE> attributes{Attr(CKA_CLASS, certClass),
                                       Attr(CKA_CERTIFICATE_TYPE, x509),
                                       Attr(CKA_TOKEN, kYes),
                                       Attr(CKA_PRIVATE, kNo),
                                       AttrBytes(CKA_ID, id),
                                       AttrBytes(CKA_LABEL, label),
                                       AttrBytes(CKA_SUBJECT, subject),
                                       AttrBytes(CKA_ISSUER, issuer),
                                       AttrBytes(CKA_SERIAL_NUMBER, serial),
                                       AttrBytes(CKA_VALUE, der)};
  CK_OBJECT_HANDLE created = CK_INVALID_HANDLE;
  const CK_RV rv = f->C_CreateObject(session, attributes.data(), static_cast<CK_ULONG>(attributes.size()), &created);
  if (rv != CKR_OK) throw Failure(DescribeResult("the USB key cannot store the certificate", rv));
  // Older certificates under the id are destroyed only after the new one exists, so a failed
  // create leaves the token unchanged.
  for (const CK_OBJECT_HANDLE object : existing) f->C_DestroyObject(session, object);
  return created;
}

// Opens the envelope of a double certificate's encryption key on the token:
// the symmetric key, encrypted to the signing key (RSA PKCS#1 v1.5), is
// unwrapped by the signing key; it unwraps the encryption key (AES key wrap
// with padding, RFC 5649, of its PKCS#8 form) straight into a token object.
std::vector<CK_OBJECT_HANDLE> ImportEncryptionKey(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session,
                                                  CK_OBJECT_HANDLE signingKey, const ImportRequest& request,
                                                  const Bytes& label) {
  X509* cert = request.encCert.get();
  if (KindOf(X509_get0_pubkey(cert)) != KeyKind::Rsa) throw Failure("only RSA encryption keys can be imported");
  const ASN1_BIT_STRING* publicBits = X509_get0_pubkey_bitstr(cert);
  // The id is the SHA-1 of the certificate's subjectPublicKey bits, 20 bytes after the resize to
  // idSize.
  Bytes id(EVP_MAX_MD_SIZE);
  unsigned int idSize = 0;
  EVP_Digest(publicBits->data, static_cast<size_t>(publicBits->length), id.data(), &idSize, EVP_sha1(), nullptr);
  id.resize(idSize);

  const TokenObjects objects(f, session);
  const CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
  // An equal certificate under this id means the pair was imported before; nothing is made and an
  // empty list is answered.
  for (const CK_OBJECT_HANDLE object : objects.Find({Attr(CKA_CLASS, certClass), AttrBytes(CKA_ID, id)})) {
    if (objects.Read(object, CKA_VALUE) == CertificateDer(cert)) return {};  // imported before
  }

  const CK_OBJECT_CLASS secretClass = CKO_SECRET_KEY;
  const CK_KEY_TYPE aes = CKK_AES;
  // The temporary AES key lives only in the session, can only unwrap, and is sensitive and not
  // extractable, so it never leaves the token.
  std::vector<CK_ATTRIBUTE> sessionKey{Attr(CKA_CLASS, secretClass), Attr(CKA_KEY_TYPE, aes),
                                       Attr(CKA_TOKEN, kNo),         Attr(CKA_UNWRAP, kYes),
                                       Attr(CKA_SENSITIVE, kYes),    Attr(CKA_EXTRACTABLE, kNo)};
  CK_MECHANISM rsa{CKM_RSA_PKCS, nullptr, 0};
  CK_OBJECT_HANDLE wrapping = CK_INVALID_HANDLE;
  // symmCipher is decrypted with PKCS#1 v1.5 by the signing private key, and the result becomes
  // the AES key's value on the token.
  CK_RV rv =
      f->C_UnwrapKey(session, &rsa, signingKey, const_cast<unsigned char*>(request.symmCipher.data()),
                     request.symmCipher.size(), sessionKey.data(), static_cast<CK_ULONG>(sessionKey.size()), &wrapping);
  if (rv != CKR_OK) throw Failure(DescribeResult("the signing key cannot open the encryption key's envelope", rv));

  const CK_OBJECT_CLASS privateClass = CKO_PRIVATE_KEY;
  const CK_KEY_TYPE rsaType = CKK_RSA;
  // The encryption key is a persistent private object that may decrypt and unwrap but not sign,
  // and it shares its id and label with its certificate.
  std::vector<CK_ATTRIBUTE> privateKey{
      Attr(CKA_CLASS, privateClass), Attr(CKA_KEY_TYPE, rsaType), Attr(CKA_TOKEN, kYes),      Attr(CKA_PRIVATE, kYes),
      Attr(CKA_SENSITIVE, kYes),     Attr(CKA_EXTRACTABLE, kNo),  Attr(CKA_DECRYPT, kYes),    Attr(CKA_UNWRAP, kYes),
      Attr(CKA_SIGN, kNo),           AttrBytes(CKA_ID, id),       AttrBytes(CKA_LABEL, label)};
  CK_MECHANISM wrap{CKM_AES_KEY_WRAP_PAD, nullptr, 0};
  CK_OBJECT_HANDLE encryptionKey = CK_INVALID_HANDLE;
  rv = f->C_UnwrapKey(session, &wrap, wrapping, const_cast<unsigned char*>(request.asymCipher.data()),
                      request.asymCipher.size(), privateKey.data(), static_cast<CK_ULONG>(privateKey.size()),
                      &encryptionKey);
  // The AES key is destroyed whether or not this unwrap succeeded, before the result is checked.
  DestroyObjects(f, session, {wrapping});
  if (rv != CKR_OK) throw Failure(DescribeResult("the encryption key cannot be taken out of its envelope", rv));

  const Bytes expected = MatchValue(X509_get0_pubkey(cert), KeyKind::Rsa);
  // The unwrapped key's modulus must equal the certificate's; otherwise the new key is destroyed
  // so a mismatched key does not stay on the token.
  if (expected.empty() || WithoutLeadingZeros(objects.Read(encryptionKey, CKA_MODULUS)) != expected) {
    DestroyObjects(f, session, {encryptionKey});
    throw Failure("the encryption key does not belong to the encryption certificate");
  }
  try {
    // Answers the key and the stored certificate; if storing throws, the key is destroyed and the
    // failure rethrown.
    return {encryptionKey, StoreCertificate(f, session, cert, id, label)};
  } catch (const Failure&) {
    DestroyObjects(f, session, {encryptionKey});
    throw;
  }
}

}  // namespace isign
