// The certificates the front-end proxy shows for the hosts it answers, made
// with GnuTLS, as OpenSSL reads them when it serves the decrypted
// connections (and as a TLS client would check them).
#include "cef/proxy/proxy_certificate.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <string>

namespace cef_internal {
namespace {

// Days from now to `time` (negative in the past).
int DaysFromNow(const ASN1_TIME* time) {
  int days = 0;
  int seconds = 0;
  if (ASN1_TIME_diff(&days, &seconds, nullptr, time) != 1) return 9999;
  return days;
}

TEST(ProxyCertificateTest, EachKindOfHostGetsACertificateATlsClientAccepts) {
  KeyHandle key = MakeProxyKey();
  ASSERT_TRUE(key);
  SslKeyHandle tlsKey = ToOpenSslKey(key.get());
  ASSERT_TRUE(tlsKey);
  EXPECT_TRUE(EVP_PKEY_is_a(tlsKey.get(), "EC"));
  const std::string longName = std::string(70, 'a') + ".example.test";
  struct Case {
    std::string host;
    bool address;
  };
  for (const Case& c : {Case{"front.example.test", false}, Case{"127.0.0.1", true}, Case{"::1", true},
                        Case{"fe80::1:2", true}, Case{longName, false}}) {
    SCOPED_TRACE(c.host);
    const std::optional<HostCertificate> made = MakeHostCertificate(key.get(), c.host);
    ASSERT_TRUE(made);
    SslCertHandle cert = ToOpenSslCertificate(made->der);
    ASSERT_TRUE(cert);

    // The PEM form is the same certificate.
    BIO* pem = BIO_new_mem_buf(made->pem.data(), static_cast<int>(made->pem.size()));
    SslCertHandle fromPem(PEM_read_bio_X509(pem, nullptr, nullptr, nullptr));
    BIO_free(pem);
    ASSERT_TRUE(fromPem);
    EXPECT_EQ(X509_cmp(cert.get(), fromPem.get()), 0);

    // Names the host as a TLS client looks for it.
    if (c.address) {
      EXPECT_EQ(X509_check_ip_asc(cert.get(), c.host.c_str(), 0), 1);
      EXPECT_EQ(X509_check_ip_asc(cert.get(), "10.1.2.3", 0), 0);
    } else {
      EXPECT_EQ(X509_check_host(cert.get(), c.host.c_str(), c.host.size(), 0, nullptr), 1);
      EXPECT_EQ(X509_check_host(cert.get(), "other.example.test", 0, 0, nullptr), 0);
    }
    char commonName[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert.get()), NID_commonName, commonName, sizeof commonName);
    EXPECT_EQ(commonName, c.host.substr(0, 64));

    // A server's end-entity certificate: not an authority (critically so),
    // for server authentication, self-signed under the proxy's key.
    EXPECT_EQ(X509_get_version(cert.get()), 2);
    EXPECT_EQ(X509_get_extension_flags(cert.get()) & EXFLAG_CA, 0u);
    const int constraints = X509_get_ext_by_NID(cert.get(), NID_basic_constraints, -1);
    ASSERT_GE(constraints, 0);
    EXPECT_EQ(X509_EXTENSION_get_critical(X509_get_ext(cert.get(), constraints)), 1);
    EXPECT_NE(X509_get_extended_key_usage(cert.get()) & XKU_SSL_SERVER, 0u);
    EXPECT_EQ(X509_check_private_key(cert.get(), tlsKey.get()), 1);
    EXPECT_EQ(X509_verify(cert.get(), X509_get0_pubkey(cert.get())), 1);
    EXPECT_EQ(X509_get_signature_nid(cert.get()), NID_ecdsa_with_SHA256);

    // Valid from a day ago (clocks of other machines' servers aside) for a year.
    EXPECT_EQ(DaysFromNow(X509_get0_notBefore(cert.get())), -1);
    EXPECT_GE(DaysFromNow(X509_get0_notAfter(cert.get())), 364);
    EXPECT_LE(DaysFromNow(X509_get0_notAfter(cert.get())), 365);

    // A positive serial of 16 bytes.
    BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr);
    ASSERT_TRUE(serial);
    EXPECT_FALSE(BN_is_negative(serial));
    EXPECT_EQ(BN_num_bytes(serial), 16);
    BN_free(serial);
    EXPECT_EQ(CertificateFingerprint(cert.get()).size(), 32u);
  }
}

TEST(ProxyCertificateTest, TwoCertificatesOfOneHostDiffer) {
  KeyHandle key = MakeProxyKey();
  ASSERT_TRUE(key);
  const std::optional<HostCertificate> first = MakeHostCertificate(key.get(), "front.example.test");
  const std::optional<HostCertificate> second = MakeHostCertificate(key.get(), "front.example.test");
  ASSERT_TRUE(first && second);
  SslCertHandle a = ToOpenSslCertificate(first->der);
  SslCertHandle b = ToOpenSslCertificate(second->der);
  ASSERT_TRUE(a && b);
  EXPECT_NE(ASN1_INTEGER_cmp(X509_get0_serialNumber(a.get()), X509_get0_serialNumber(b.get())), 0);
}

TEST(ProxyCertificateTest, NothingIsMadeWithoutAKeyOrAHost) {
  KeyHandle key = MakeProxyKey();
  ASSERT_TRUE(key);
  EXPECT_FALSE(MakeHostCertificate(nullptr, "front.example.test"));
  EXPECT_FALSE(MakeHostCertificate(key.get(), ""));
  EXPECT_FALSE(ToOpenSslCertificate(""));
  EXPECT_FALSE(ToOpenSslCertificate("not a certificate"));
}

}  // namespace
}  // namespace cef_internal
