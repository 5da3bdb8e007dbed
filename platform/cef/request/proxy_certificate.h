#pragma once
// The key and the certificates the proxy shows for intercepted hosts: made
// at start-up, never written to disk, trusted by our web context alone.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace cef_internal {

struct OpenSslFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyHandle = std::unique_ptr<EVP_PKEY, OpenSslFree>;
using CertHandle = std::unique_ptr<X509, OpenSslFree>;

// A new P-256 key; null on failure.
KeyHandle MakeProxyKey();
// A self-signed certificate for `host` (a name or an IP address) under
// `key`, valid from a day ago for a year; null on failure.
CertHandle MakeHostCertificate(EVP_PKEY* key, const std::string& host);
std::string CertificatePem(X509* cert);
// SHA-256 of the DER form, as bytes.
std::string CertificateFingerprint(X509* cert);

}  // namespace cef_internal
