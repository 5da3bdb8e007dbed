/*
 * Makes a P-256 CA at construction, writes its PEM into the given folder, and issues leaf
 * certificates on demand, CA-signed or self-signed. Each certificate goes through NewCert (serial,
 * validity, names, public key), then AddExtension calls, then Sign. Sign must come last, since any
 * later change would break the signature. ToPem turns certificates and keys into PEM text.
 */
#include "support/test_pki.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <atomic>
#include <stdexcept>

#include "support/temp_dir.h"

namespace testing_support {
namespace {

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("EC key generation failed");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Both issuer and subject are set so "hash" and "keyid:always" can read the right public keys. A
  // self-signed certificate passes itself as issuer.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("bad certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

CertPtr NewCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey, long notBeforeSeconds,
                long notAfterSeconds) {
  // Shared by all TestPki objects and threads and starting at 1000, so each certificate in the
  // process gets its own serial.
  static std::atomic<long> serial{1000};
  CertPtr cert(X509_new());
  // The value 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBeforeSeconds);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfterSeconds);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  // With no issuer, the issuer name is the certificate's own subject name.
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
  (void)issuerKey;
  return cert;
}

void Sign(X509* cert, EVP_PKEY* key) {
  if (X509_sign(cert, key, EVP_sha256()) == 0) throw std::runtime_error("certificate signing failed");
}

bool IsIpAddress(const std::string& host) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

std::string ToPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

std::string ToPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher is given, so the private key PEM is unencrypted.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

TestPki::TestPki(const std::string& folder) : caKey_(NewKey()) {
  // Valid from an hour ago until thirty days ahead.
  caCert_ = NewCert(caKey_.get(), "Ridor Test CA", nullptr, nullptr, -3600, 30L * 24 * 3600);
  AddExtension(caCert_.get(), caCert_.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(caCert_.get(), caCert_.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // The subject key identifier gives CA-signed leaves something for their keyid:always authority
  // key identifier to copy.
  AddExtension(caCert_.get(), caCert_.get(), NID_subject_key_identifier, "hash");
  Sign(caCert_.get(), caKey_.get());
  caPem_ = ToPem(caCert_.get());
  caFile_ = folder + "/ca.pem";
  WriteFile(caFile_, caPem_);
}

Leaf TestPki::Issue(const LeafOptions& options) const {
  Leaf leaf;
  leaf.key = NewKey();
  // The common name is the first host, or "localhost" when `hosts` is empty.
  const std::string commonName = options.hosts.empty() ? "localhost" : options.hosts.front();
  // An expired leaf ran from ten days ago to one day ago, so only its end date is past.
  const long notBefore = options.expired ? -10L * 24 * 3600 : -3600;
  const long notAfter = options.expired ? -24L * 3600 : 30L * 24 * 3600;
  X509* issuer = options.selfSigned ? nullptr : caCert_.get();
  leaf.cert = NewCert(leaf.key.get(), commonName, issuer, nullptr, notBefore, notAfter);
  std::string san;
  for (const std::string& host : options.hosts) {
    if (!san.empty()) san += ",";
    san += (IsIpAddress(host) ? "IP:" : "DNS:") + host;
  }
  X509* extIssuer = options.selfSigned ? leaf.cert.get() : caCert_.get();
  if (!san.empty()) AddExtension(leaf.cert.get(), extIssuer, NID_subject_alt_name, san.c_str());
  AddExtension(leaf.cert.get(), extIssuer, NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(leaf.cert.get(), extIssuer, NID_ext_key_usage, "serverAuth");
  if (!options.selfSigned) {
    AddExtension(leaf.cert.get(), extIssuer, NID_authority_key_identifier, "keyid:always");
  }
  // Self-signed leaves are signed with their own key, all others with the CA's.
  Sign(leaf.cert.get(), options.selfSigned ? leaf.key.get() : caKey_.get());
  leaf.certPem = ToPem(leaf.cert.get());
  leaf.keyPem = ToPem(leaf.key.get());
  return leaf;
}

}  // namespace testing_support
