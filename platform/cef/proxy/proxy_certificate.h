#pragma once
// The key and the certificates the proxy shows for intercepted hosts: made
// when a host is first reached, never written to disk, trusted by our web
// context alone.
//
// They are made with GnuTLS, which GIO's TLS module loads anyway to turn
// them into the certificates WebKit trusts. OpenSSL, which serves the
// decrypted connections, gets the key and a host's certificate in its own
// form at the first such connection.
#include <gnutls/x509.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>

namespace cef_internal {

struct GnuTlsFree {
  void operator()(gnutls_x509_privkey_t key) const { gnutls_x509_privkey_deinit(key); }
  void operator()(gnutls_x509_crt_t cert) const { gnutls_x509_crt_deinit(cert); }
};
using KeyHandle = std::unique_ptr<gnutls_x509_privkey_int, GnuTlsFree>;

struct OpenSslFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(X509* cert) const { X509_free(cert); }
};
using SslKeyHandle = std::unique_ptr<EVP_PKEY, OpenSslFree>;
using SslCertHandle = std::unique_ptr<X509, OpenSslFree>;

// A host's certificate, DER (for OpenSSL) and PEM (for GIO).
struct HostCertificate {
  std::string der;
  std::string pem;
};

// A new P-256 key; null on failure.
KeyHandle MakeProxyKey();
// A self-signed certificate for `host` (a name or an IP address) under
// `key`, valid from a day ago for a year; nothing on failure. Calls with one
// key must not overlap.
std::optional<HostCertificate> MakeHostCertificate(gnutls_x509_privkey_t key, const std::string& host);

// OpenSSL's forms of the key and of a certificate's DER; null on failure.
SslKeyHandle ToOpenSslKey(gnutls_x509_privkey_t key);
SslCertHandle ToOpenSslCertificate(const std::string& der);

// SHA-256 of the DER form, as bytes.
std::string CertificateFingerprint(X509* cert);

}  // namespace cef_internal
