/*
 * Makes the key and certificates the proxy presents as intercepted hosts, and moves them from
 * GnuTLS to OpenSSL. MakeProxyKey creates one ECDSA P-256 key; MakeHostCertificate signs, with
 * that key, a certificate for one host and returns it as DER and PEM. ToOpenSslKey and
 * ToOpenSslCertificate turn the key and the DER into OpenSSL handles. CertificateFingerprint gives
 * a certificate's SHA-256 digest.
 */
#include "cef/proxy/proxy_certificate.h"

#include <arpa/inet.h>
#include <gnutls/crypto.h>
#include <string.h>

#include <ctime>
#include <vector>

namespace cef_internal {

namespace {

using CertificateHandle = std::unique_ptr<gnutls_x509_crt_int, GnuTlsFree>;

// GnuTLS's export of `cert` in `format`; empty on failure.
std::string Export(gnutls_x509_crt_t cert, gnutls_x509_crt_fmt_t format) {
  // A first try of 2048 bytes; when that is short, GnuTLS puts the size it needs into `size` and
  // the export runs once more.
  std::string out(2048, '\0');
  size_t size = out.size();
  int result = gnutls_x509_crt_export(cert, format, out.data(), &size);
  if (result == GNUTLS_E_SHORT_MEMORY_BUFFER) {
    out.resize(size);
    result = gnutls_x509_crt_export(cert, format, out.data(), &size);
  }
  if (result < 0) return std::string();
  // After success `size` holds the bytes written, so the unused tail is cut off.
  out.resize(size);
  return out;
}

// The subject alternative name for `host`: an IP address as its bytes, any
// other host as a DNS name.
bool SetAlternativeName(gnutls_x509_crt_t cert, const std::string& host) {
  unsigned char address[16];
  unsigned size = 0;
  // IPv4 is tried first and fills 4 of the 16 bytes; "::1" fails it and takes all 16 as IPv6.
  if (inet_pton(AF_INET, host.c_str(), address) == 1) {
    size = 4;
  } else if (inet_pton(AF_INET6, host.c_str(), address) == 1) {
    size = 16;
  }
  if (size) {
    return gnutls_x509_crt_set_subject_alt_name(cert, GNUTLS_SAN_IPADDRESS, address, size, GNUTLS_FSAN_SET) == 0;
  }
  return gnutls_x509_crt_set_subject_alt_name(cert, GNUTLS_SAN_DNSNAME, host.data(), static_cast<unsigned>(host.size()),
                                              GNUTLS_FSAN_SET) == 0;
}

}  // namespace

KeyHandle MakeProxyKey() {
  gnutls_x509_privkey_t key = nullptr;
  if (gnutls_x509_privkey_init(&key) < 0) return nullptr;
  // From here `held` owns the key, so a failed generation frees it on return.
  KeyHandle held(key);
  if (gnutls_x509_privkey_generate(key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0) < 0) {
    return nullptr;
  }
  return held;
}

std::optional<HostCertificate> MakeHostCertificate(gnutls_x509_privkey_t key, const std::string& host) {
  gnutls_x509_crt_t made = nullptr;
  // A null key or empty host makes no certificate.
  if (!key || host.empty() || gnutls_x509_crt_init(&made) < 0) return std::nullopt;
  CertificateHandle cert(made);
  unsigned char serial[16];
  if (gnutls_rnd(GNUTLS_RND_NONCE, serial, sizeof serial) < 0) return std::nullopt;
  // Positive, and its first byte not zero: a DER integer of all 16 bytes.
  serial[0] = static_cast<unsigned char>((serial[0] & 0x7f) | 0x40);
  // A longer host is cut in the common name but stays whole in the alternative name.
  const std::string commonName = host.substr(0, 64);
  const time_t now = time(nullptr);
  // Valid from a day before now to a year after, and self-signed: it is signed with its own key
  // and names itself as issuer.
  if (gnutls_x509_crt_set_version(made, 3) < 0 || gnutls_x509_crt_set_serial(made, serial, sizeof serial) < 0 ||
      gnutls_x509_crt_set_dn_by_oid(made, GNUTLS_OID_X520_COMMON_NAME, 0, commonName.data(),
                                    static_cast<unsigned>(commonName.size())) < 0 ||
      gnutls_x509_crt_set_activation_time(made, now - 24 * 3600) < 0 ||
      gnutls_x509_crt_set_expiration_time(made, now + 365L * 24 * 3600) < 0 || gnutls_x509_crt_set_key(made, key) < 0 ||
      !SetAlternativeName(made, host) ||
      // Critical, as GnuTLS writes it.
      gnutls_x509_crt_set_basic_constraints(made, 0, -1) < 0 ||
      gnutls_x509_crt_set_key_purpose_oid(made, GNUTLS_KP_TLS_WWW_SERVER, 0) < 0 ||
      gnutls_x509_crt_sign2(made, made, key, GNUTLS_DIG_SHA256, 0) < 0) {
    return std::nullopt;
  }
  HostCertificate out{Export(made, GNUTLS_X509_FMT_DER), Export(made, GNUTLS_X509_FMT_PEM)};
  if (out.der.empty() || out.pem.empty()) return std::nullopt;
  return out;
}

SslKeyHandle ToOpenSslKey(gnutls_x509_privkey_t key) {
  // PKCS #8, unencrypted, only in this buffer and only until OpenSSL has it.
  std::vector<unsigned char> der(512);
  size_t size = der.size();
  const auto exportKey = [&] {
    return gnutls_x509_privkey_export_pkcs8(key, GNUTLS_X509_FMT_DER, nullptr, GNUTLS_PKCS_PLAIN, der.data(), &size);
  };
  int result = exportKey();
  if (result == GNUTLS_E_SHORT_MEMORY_BUFFER) {
    der.resize(size);
    result = exportKey();
  }
  EVP_PKEY* converted = nullptr;
  if (result == 0) {
    const unsigned char* cursor = der.data();
    // Parses only the `size` bytes exported, not the whole buffer.
    converted = d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(size));
  }
  // Wiped whether or not OpenSSL took the key; the returned handle is empty on failure.
  explicit_bzero(der.data(), der.size());
  return SslKeyHandle(converted);
}

SslCertHandle ToOpenSslCertificate(const std::string& der) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  // An empty handle when the bytes are not a certificate.
  return SslCertHandle(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
}

std::string CertificateFingerprint(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!cert || X509_digest(cert, EVP_sha256(), digest, &size) != 1) return std::string();
  // The raw digest bytes (32 for SHA-256), not hex; empty for a null certificate or a failed
  // digest.
  return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace cef_internal
