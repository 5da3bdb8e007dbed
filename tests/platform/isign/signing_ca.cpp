/*
 * A throw-away test CA that issues certificates and checks what the library produces with them.
 * The constructor makes a 2048-bit RSA key and a self-signed CA certificate. Issue and
 * IssueForRequest both build a certificate body with NewCertificate, add a key-usage extension,
 * and sign it with that key and SHA-256, taking serials from nextSerial_. VerifySignedData checks
 * CMS output against that CA. Seal builds an encrypted key envelope for a signing certificate, and
 * VerifyPlain checks a bare signature.
 */
#include "signing_ca.h"

#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace isign_test {
namespace {

// Version value 2 encodes X.509 v3, since the field is zero-based. Validity starts 60 seconds in
// the past, so a fresh certificate is already valid when a check runs right away. It ends
// 2,592,000 seconds later, which is 30 days. The certificate is returned unsigned: callers add
// extensions and sign last.
isign::X509Ptr NewCertificate(X509_NAME* issuer, X509_NAME* subject, EVP_PKEY* subjectKey, long serial) {
  isign::X509Ptr cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 30);
  X509_set_issuer_name(cert.get(), issuer);
  X509_set_subject_name(cert.get(), subject);
  X509_set_pubkey(cert.get(), subjectKey);
  return cert;
}

// The nodb context has no config database, so values can't refer to config sections. Passing the
// issuer lets extensions that need the issuer's data resolve. X509_add_ext keeps its own copy, so
// the local one is freed, and -1 appends it at the end. A value OpenSSL can't parse throws instead
// of silently leaving the extension out.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (extension == nullptr) throw std::runtime_error("bad extension " + value);
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

}  // namespace

// The keygen call takes the bit count as a variadic argument that must be size_t, hence the cast.
isign::EvpPkeyPtr NewRsaKey(int bits) {
  return isign::EvpPkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
}

isign::EvpPkeyPtr NewSm2Key() { return isign::EvpPkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2")); }

// Issuer and subject are the same name, which makes the certificate self-signed. The name is freed
// right after use because the setters keep copies. The CA takes serial 1, while issued
// certificates start at 0x1001, so the two never collide.
SigningCa::SigningCa() : key_(NewRsaKey(2048)) {
  X509_NAME* name = X509_NAME_new();
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Isign Test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Isign Test CA"), -1, -1,
                             0);
  cert_ = NewCertificate(name, name, key_.get(), 1);
  X509_NAME_free(name);
  AddExtension(cert_.get(), cert_.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert_.get(), cert_.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Signing comes after both extensions because the signature covers them. Adding an extension
  // later would invalidate it.
  X509_sign(cert_.get(), key_.get(), EVP_sha256());
}

isign::X509Ptr SigningCa::Issue(EVP_PKEY* subjectKey, const std::string& commonName, const std::string& keyUsage) {
  X509_NAME* subject = X509_NAME_new();
  X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Isign Test"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                             -1, -1, 0);
  // The post-increment gives the first issued certificate 0x1001 and the next one 0x1002.
  isign::X509Ptr cert = NewCertificate(X509_get_subject_name(cert_.get()), subject, subjectKey, nextSerial_++);
  X509_NAME_free(subject);
  AddExtension(cert.get(), cert_.get(), NID_key_usage, keyUsage);
  X509_sign(cert.get(), key_.get(), EVP_sha256());
  return cert;
}

// Subject name and public key come straight from the request. get0 borrows the key, so the request
// keeps ownership.
isign::X509Ptr SigningCa::IssueForRequest(X509_REQ* request, const std::string& keyUsage) {
  isign::X509Ptr cert = NewCertificate(X509_get_subject_name(cert_.get()), X509_REQ_get_subject_name(request),
                                       X509_REQ_get0_pubkey(request), nextSerial_++);
  AddExtension(cert.get(), cert_.get(), NID_key_usage, keyUsage);
  X509_sign(cert.get(), key_.get(), EVP_sha256());
  return cert;
}

// Passing no extra certificates makes CMS_verify use the ones embedded in the SignedData. The
// store holds only this CA, so the chain must end here. CMS_BINARY stops text canonicalisation, so
// the content compares byte for byte. DER that doesn't parse yields false.
bool SigningCa::VerifySignedData(const isign::Bytes& der, const std::string& content) const {
  const unsigned char* p = der.data();
  isign::CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
  if (!cms) return false;
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, cert_.get());
  BIO* out = BIO_new(BIO_s_mem());
  const bool verified = CMS_verify(cms.get(), nullptr, store, nullptr, out, CMS_BINARY) == 1;
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  const bool same = verified && std::string(data, static_cast<std::size_t>(size)) == content;
  BIO_free(out);
  X509_STORE_free(store);
  return same;
}

// The first EVP_PKEY_encrypt call only reports the output size, the second fills the buffer, and
// the resize trims it to the real length.
Envelope Seal(EVP_PKEY* encryptionKey, X509* signingCert) {
  unsigned char aesKey[32];
  RAND_bytes(aesKey, sizeof aesKey);
  EVP_PKEY_CTX* rsa = EVP_PKEY_CTX_new(X509_get0_pubkey(signingCert), nullptr);
  EVP_PKEY_encrypt_init(rsa);
  EVP_PKEY_CTX_set_rsa_padding(rsa, RSA_PKCS1_PADDING);
  size_t sealedSize = 0;
  EVP_PKEY_encrypt(rsa, nullptr, &sealedSize, aesKey, sizeof aesKey);
  isign::Bytes sealed(sealedSize);
  EVP_PKEY_encrypt(rsa, sealed.data(), &sealedSize, aesKey, sizeof aesKey);
  sealed.resize(sealedSize);
  EVP_PKEY_CTX_free(rsa);

  unsigned char* pkcs8 = nullptr;
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(encryptionKey);
  const int pkcs8Size = i2d_PKCS8_PRIV_KEY_INFO(info, &pkcs8);
  PKCS8_PRIV_KEY_INFO_free(info);
  EVP_CIPHER_CTX* wrap = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX_set_flags(wrap, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
  // RFC 5649 pads the input to a multiple of 8 and adds an 8-byte block. For example, a 1218-byte
  // PKCS#8 pads to 1224 and wraps to 1232, within 1218+16. EVP refuses wrap ciphers unless the
  // WRAP_ALLOW flag is set.
  isign::Bytes wrapped(static_cast<std::size_t>(pkcs8Size) + 16);
  int written = 0;
  int finished = 0;
  EVP_EncryptInit_ex(wrap, EVP_aes_256_wrap_pad(), nullptr, aesKey, nullptr);
  EVP_EncryptUpdate(wrap, wrapped.data(), &written, pkcs8, pkcs8Size);
  EVP_EncryptFinal_ex(wrap, wrapped.data() + written, &finished);
  wrapped.resize(static_cast<std::size_t>(written + finished));
  EVP_CIPHER_CTX_free(wrap);
  // The DER private key is wiped before it is freed.
  OPENSSL_clear_free(pkcs8, static_cast<std::size_t>(pkcs8Size));
  return {isign::Base64(sealed), isign::Base64(wrapped)};
}

// The one-shot verify is skipped if init fails, so an unsuitable key or hash yields false.
bool VerifyPlain(X509* cert, const EVP_MD* hash, const std::string& message, const isign::Bytes& signature) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = EVP_DigestVerifyInit(ctx, nullptr, hash, nullptr, X509_get0_pubkey(cert)) == 1 &&
                  EVP_DigestVerify(ctx, signature.data(), signature.size(),
                                   reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

}  // namespace isign_test
