/*
 * Makes a key pair on a token with its PKCS#10 request, and stores issued certificates beside an
 * existing key pair. MakeKeyAndRequest checks the request, generates both halves on the token
 * under one random CKA_ID and label, reads the public half back into OpenSSL with
 * PublicKeyFromToken, and has the new private key sign the request on the token; a Failure in
 * those steps destroys both objects. ImportCertificates finds the key pair, logs in, and either
 * just stores the signing certificate or first opens the encryption key's envelope.
 */
#include "isign/key_enrollment.h"

#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>

#include "isign/failure.h"
#include "isign/hash_algorithm.h"
#include "isign/signed_data.h"
#include "isign/token_import.h"
#include "isign/token_key.h"
#include "isign/token_objects.h"

namespace isign {
namespace {

constexpr CK_BBOOL kYes = CK_TRUE;
constexpr CK_BBOOL kNo = CK_FALSE;
// The only RSA sizes MakeKeyAndRequest accepts.
constexpr std::array<int, 4> kRsaBits{1024, 2048, 3072, 4096};
// DER of the SM2 curve's object identifier, 1.2.156.10197.1.301.
const Bytes kSm2Curve{0x06, 0x08, 0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x82, 0x2D};
// Public exponent that every RSA public-key template asks for.
const Bytes kRsaExponent{0x01, 0x00, 0x01};

// Throws a Failure rather than answer bytes that RAND_bytes did not fill.
Bytes RandomBytes(std::size_t size) {
  Bytes out(size);
  if (RAND_bytes(out.data(), static_cast<int>(size)) != 1) throw Failure("no random numbers");
  return out;
}

// Rebuilds the token's public key as an OpenSSL key: RSA from its modulus and exponent as
// big-endian bytes, SM2 from its point. built records whether every step so far succeeded, so any
// read, conversion or push that fails leaves params null and ends in the single failure below.
EvpPkeyPtr PublicKeyFromToken(const TokenObjects& objects, CK_OBJECT_HANDLE publicKey, KeyKind kind) {
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  BignumPtr n;
  BignumPtr e;
  Bytes point;
  bool built = build != nullptr;
  if (kind == KeyKind::Rsa) {
    const Bytes modulus = objects.Read(publicKey, CKA_MODULUS);
    const Bytes exponent = objects.Read(publicKey, CKA_PUBLIC_EXPONENT);
    n.reset(BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
    e.reset(BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr));
    built = built && !modulus.empty() && !exponent.empty() && n && e &&
            OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n.get()) == 1 &&
            OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e.get()) == 1;
  } else {
    // CKA_EC_POINT holds the point wrapped in a DER OCTET STRING; the bare point inside is what
    // OpenSSL takes as the public key.
    const Bytes der = objects.Read(publicKey, CKA_EC_POINT);
    const unsigned char* p = der.data();
    ASN1_OCTET_STRING* octets = d2i_ASN1_OCTET_STRING(nullptr, &p, static_cast<long>(der.size()));
    if (octets != nullptr) point.assign(octets->data, octets->data + octets->length);
    ASN1_OCTET_STRING_free(octets);
    built = built && !point.empty() &&
            OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0) == 1 &&
            OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) == 1;
  }
  OSSL_PARAM* params = built ? OSSL_PARAM_BLD_to_param(build) : nullptr;
  // The builder is freed as soon as params exist; ctx and params are freed on every path before
  // the result is checked.
  OSSL_PARAM_BLD_free(build);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, kind == KeyKind::Rsa ? "RSA" : "SM2", nullptr);
  if (params != nullptr && ctx != nullptr && EVP_PKEY_fromdata_init(ctx) == 1) {
    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
  }
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  if (key == nullptr) throw Failure("the USB key's new public key cannot be read");
  return EvpPkeyPtr(key);
}

}  // namespace

MadeRequest MakeKeyAndRequest(Pkcs11Module& module, const Token& token, const KeyRequest& request,
                              std::optional<CK_MECHANISM_TYPE> sm2Mechanism) {
  // Sizes are checked before any session is opened, so an RSA size such as 1536 bits fails without
  // token work, and SM2 accepts only 256.
  if (request.kind == KeyKind::Rsa && std::find(kRsaBits.begin(), kRsaBits.end(), request.bits) == kRsaBits.end()) {
    throw Failure("an RSA key of " + std::to_string(request.bits) + " bits cannot be made");
  }
  if (request.kind == KeyKind::Sm2 && request.bits != 256) throw Failure("SM2 keys have 256 bits");
  if (!request.subject && request.subjectCn.empty()) throw Failure("the request needs a subject CN");

  const CK_SESSION_HANDLE session = module.Session(token);
  CK_FUNCTION_LIST* f = module.f();
  // Both halves get this CKA_ID, which ties a certificate stored later to the key pair.
  const Bytes id = RandomBytes(16);
  // Without a container name, the label is "key-" followed by the hex of eight random bytes.
  const std::string labelText = request.label.empty() ? "key-" + Hex(RandomBytes(8)) : request.label;
  const Bytes label(labelText.begin(), labelText.end());
  const CK_OBJECT_CLASS publicClass = CKO_PUBLIC_KEY;
  const CK_OBJECT_CLASS privateClass = CKO_PRIVATE_KEY;
  const CK_KEY_TYPE keyType = request.kind == KeyKind::Rsa ? CKK_RSA : CKK_EC;
  const CK_ULONG bits = static_cast<CK_ULONG>(request.bits);
  // An exchange key may encrypt and decrypt, and unwrap rights also go to a signature key that
  // will open an envelope: Signature with opensEnvelope gives CKA_DECRYPT false but CKA_UNWRAP
  // true. Only RSA templates carry these four attributes.
  const CK_BBOOL exchange = request.spec == KeySpec::Exchange ? CK_TRUE : CK_FALSE;
  const CK_BBOOL unwraps = exchange || request.opensEnvelope ? CK_TRUE : CK_FALSE;

  std::vector<CK_ATTRIBUTE> publicTemplate{
      Attr(CKA_CLASS, publicClass), Attr(CKA_KEY_TYPE, keyType), Attr(CKA_TOKEN, kYes),      Attr(CKA_PRIVATE, kNo),
      Attr(CKA_VERIFY, kYes),       AttrBytes(CKA_ID, id),       AttrBytes(CKA_LABEL, label)};
  // The private half stays on the token: sensitive, not extractable, able to sign.
  std::vector<CK_ATTRIBUTE> privateTemplate{
      Attr(CKA_CLASS, privateClass), Attr(CKA_KEY_TYPE, keyType), Attr(CKA_TOKEN, kYes),
      Attr(CKA_PRIVATE, kYes),       Attr(CKA_SENSITIVE, kYes),   Attr(CKA_EXTRACTABLE, kNo),
      Attr(CKA_SIGN, kYes),          AttrBytes(CKA_ID, id),       AttrBytes(CKA_LABEL, label)};
  if (request.kind == KeyKind::Rsa) {
    publicTemplate.push_back(Attr(CKA_MODULUS_BITS, bits));
    publicTemplate.push_back(AttrBytes(CKA_PUBLIC_EXPONENT, kRsaExponent));
    publicTemplate.push_back(Attr(CKA_ENCRYPT, exchange));
    publicTemplate.push_back(Attr(CKA_WRAP, unwraps));
    privateTemplate.push_back(Attr(CKA_DECRYPT, exchange));
    privateTemplate.push_back(Attr(CKA_UNWRAP, unwraps));
  } else {
    // SM2 is generated as an EC key whose CKA_EC_PARAMS name the SM2 curve.
    publicTemplate.push_back(AttrBytes(CKA_EC_PARAMS, kSm2Curve));
  }
  CK_MECHANISM generate{request.kind == KeyKind::Rsa ? CKM_RSA_PKCS_KEY_PAIR_GEN : CKM_EC_KEY_PAIR_GEN, nullptr, 0};
  CK_OBJECT_HANDLE publicKey = CK_INVALID_HANDLE;
  CK_OBJECT_HANDLE privateKey = CK_INVALID_HANDLE;
  const CK_RV rv = f->C_GenerateKeyPair(session, &generate, publicTemplate.data(),
                                        static_cast<CK_ULONG>(publicTemplate.size()), privateTemplate.data(),
                                        static_cast<CK_ULONG>(privateTemplate.size()), &publicKey, &privateKey);
  if (rv != CKR_OK) throw Failure(DescribeResult("the USB key cannot make the key pair", rv));

  try {
    const EvpPkeyPtr key = PublicKeyFromToken(TokenObjects(f, session), publicKey, request.kind);
    // With no hash in the request, RSA requests use SHA256 and SM2 requests use SM3.
    const HashAlgorithm* hash =
        request.hash != nullptr ? request.hash : FindHash(request.kind == KeyKind::Rsa ? "SHA256" : "SM3");
    const TokenKey signer(f, session, privateKey, request.kind, sm2Mechanism);
    X509NamePtr commonName;
    const X509_NAME* subject = request.subject.get();
    if (subject == nullptr) {
      commonName = CommonNameSubject(request.subjectCn);
      subject = commonName.get();
    }
    // The request is signed in DER form by the new private key through TokenKey, so the signature
    // is made on the token.
    MadeRequest made{id, BuildRequest(key.get(), request.kind, subject, *hash, [&](const Bytes& covered) {
                       return signer.Sign(*hash, covered, SignatureForm::Der);
                     })};
    return made;
  } catch (const Failure&) {
    DestroyObjects(f, session, {publicKey, privateKey});
    throw;
  }
}

void ImportCertificates(Pkcs11Module& module, const ImportRequest& request, const PinEntry& pinEntry) {
  // LocateKeyPair is given pinEntry as well; Login then comes before the session that every write
  // below uses.
  const KeyPairPlace found = LocateKeyPair(module, request, pinEntry);
  module.Login(found.token, pinEntry);
  const CK_SESSION_HANDLE session = module.Session(found.token);
  CK_FUNCTION_LIST* f = module.f();
  if (!request.encCert) {
    StoreCertificate(f, session, request.signCert.get(), found.id, found.label);
    return;
  }
  // The envelope is opened before anything is stored: an envelope that does
  // not open, or holds another key, leaves the token as it was.
  const std::vector<CK_OBJECT_HANDLE> opened =
      ImportEncryptionKey(f, session, PrivateKeyById(f, session, found.id), request, found.label);
  try {
    StoreCertificate(f, session, request.signCert.get(), found.id, found.label);
  } catch (const Failure&) {
    // Each object made from the envelope is destroyed in its own DestroyObjects call before the
    // failure goes on.
    for (const CK_OBJECT_HANDLE object : opened) DestroyObjects(f, session, {object});
    throw;
  }
}

}  // namespace isign
