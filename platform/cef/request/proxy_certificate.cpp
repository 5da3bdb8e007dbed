/*
 * Makes the P-256 key and the per-host server certificates the front-end proxy presents, and turns
 * a certificate into PEM text or a raw SHA-256 fingerprint. Each certificate names itself as
 * issuer, is signed by the same key and is marked CA:FALSE, so each must be trusted on its own.
 */
#include "cef/request/proxy_certificate.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace cef_internal {

namespace {

bool AddExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate is passed as both issuer and subject, since it is self-signed.
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (!extension) return false;
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// True for IPv4 or IPv6 literals, which go into subjectAltName as IP: instead of DNS:.
bool IsAddress(const std::string& host) {
  ASN1_OCTET_STRING* address = a2i_IPADDRESS(host.c_str());
  if (!address) return false;
  ASN1_OCTET_STRING_free(address);
  return true;
}

}  // namespace

KeyHandle MakeProxyKey() { return KeyHandle(EVP_EC_gen("P-256")); }

CertHandle MakeHostCertificate(EVP_PKEY* key, const std::string& host) {
  CertHandle cert(X509_new());
  if (!cert || !key || host.empty()) return nullptr;
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
  // Clearing the top bit keeps the 128-bit serial positive, since a DER integer with that bit set
  // reads as negative.
  serial[0] &= 0x7f;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  const bool serialSet = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  X509_NAME* name = X509_get_subject_name(cert.get());
  // The CN is capped at 64 characters, its X.509 upper bound. The full name still goes into
  // subjectAltName.
  const std::string commonName = host.substr(0, 64);
  // Version value 2 means X.509 v3, which extensions need. Validity runs from 24 hours back to 365
  // days ahead.
  if (!serialSet || X509_set_version(cert.get(), 2) != 1 ||
      !X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600) ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) != 1 ||
      X509_set_issuer_name(cert.get(), name) != 1 || X509_set_pubkey(cert.get(), key) != 1 ||
      !AddExtension(cert.get(), NID_subject_alt_name, (IsAddress(host) ? "IP:" : "DNS:") + host) ||
      !AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(cert.get(), NID_ext_key_usage, "serverAuth") ||
      X509_sign(cert.get(), key, EVP_sha256()) == 0) {
    return nullptr;
  }
  return cert;
}

std::string CertificatePem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string pem;
  if (bio && PEM_write_bio_X509(bio, cert) == 1) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data pointer belongs to the BIO, so it is copied out before the BIO is freed.
    pem.assign(data, static_cast<size_t>(size));
  }
  BIO_free(bio);
  return pem;
}

std::string CertificateFingerprint(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!cert || X509_digest(cert, EVP_sha256(), digest, &size) != 1) return std::string();
  // Returns the raw digest bytes, not hex. The result is empty for a null certificate or a failed
  // digest.
  return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace cef_internal
