/*
 * Signs with a private key held on a token through PKCS#11 and returns the signature in the form
 * the caller asks for. RSA messages are hashed here and wrapped in a DigestInfo, so the token only
 * pads and signs. SM2 messages go whole to the configured SM2 mechanism, and the raw r || s answer
 * can be turned into DER by Sm2RawToDer.
 */
#include "isign/token_key.h"

#include <openssl/ecdsa.h>

#include "isign/failure.h"

namespace isign {

Bytes Sm2RawToDer(const Bytes& raw) {
  // Any length other than 64 is malformed; r is the first 32 bytes and s the last 32, both
  // big-endian.
  if (raw.size() != 64) return {};
  ECDSA_SIG* sig = ECDSA_SIG_new();
  if (sig == nullptr) return {};
  BIGNUM* r = BN_bin2bn(raw.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(raw.data() + 32, 32, nullptr);
  // set0 takes r and s only when it succeeds, so on failure each is freed here; after success,
  // freeing sig frees them too.
  if (r == nullptr || s == nullptr || ECDSA_SIG_set0(sig, r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(sig);
    return {};
  }
  unsigned char* der = nullptr;
  const int size = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);
  if (size <= 0) return {};
  Bytes out(der, der + size);
  OPENSSL_free(der);
  return out;
}

Bytes TokenKey::SignWith(CK_MECHANISM_TYPE mechanism, const Bytes& input) const {
  CK_MECHANISM mech{mechanism, nullptr, 0};
  CK_RV rv = f_->C_SignInit(session_, &mech, key_);
  if (rv != CKR_OK) throw Failure(DescribeResult("the USB key cannot start signing", rv));
  CK_ULONG size = 0;
  // A C_Sign with a null buffer only reports the needed length, as PKCS#11 defines, and leaves the
  // operation open for the second call.
  rv = f_->C_Sign(session_, const_cast<unsigned char*>(input.data()), input.size(), nullptr, &size);
  if (rv != CKR_OK) throw Failure(DescribeResult("the USB key refused to sign", rv));
  Bytes signature(size);
  rv = f_->C_Sign(session_, const_cast<unsigned char*>(input.data()), input.size(), signature.data(), &size);
  if (rv != CKR_OK) throw Failure(DescribeResult("the USB key refused to sign", rv));
  // The second call may report a shorter length than the first announced.
  signature.resize(size);
  return signature;
}

Bytes TokenKey::Sign(const HashAlgorithm& hash, const Bytes& message, SignatureForm form) const {
  if (kind_ == KeyKind::Rsa) {
    if (!hash.forRsa) throw Failure(std::string("the hash ") + hash.name + " is not for RSA keys");
    const Bytes digest = Digest(hash, message);
    // The DigestInfo is the hash's fixed prefix followed by the digest; CKM_RSA_PKCS then adds
    // only PKCS#1 v1.5 padding.
    Bytes digestInfo(hash.digestInfoPrefix.begin(), hash.digestInfoPrefix.end());
    digestInfo.insert(digestInfo.end(), digest.begin(), digest.end());
    // CKM_RSA_PKCS over our own DigestInfo works on every token, whichever
    // hash-and-sign mechanisms it offers.
    return SignWith(CKM_RSA_PKCS, digestInfo);
  }
  if (kind_ == KeyKind::Sm2) {
    if (!hash.forSm2) throw Failure(std::string("the hash ") + hash.name + " is not for SM2 keys; use SM3");
    if (!sm2Mechanism_) throw Failure("SM2 signing needs the USB key's SM2 mechanism, and no setting names one");
    // The whole message goes to the SM2 mechanism, not a digest made here; `form` matters only on
    // this path.
    const Bytes raw = SignWith(*sm2Mechanism_, message);
    if (form == SignatureForm::Raw) return raw;
    Bytes der = Sm2RawToDer(raw);
    if (der.empty()) throw Failure("the USB key's SM2 signature has an unexpected length");
    return der;
  }
  throw Failure("the certificate's key is neither RSA nor SM2");
}

}  // namespace isign
