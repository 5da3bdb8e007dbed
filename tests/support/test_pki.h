#pragma once
// Certificates made at test time: a CA of the test's own and leaf certificates
// it signs (or self-signed ones), written as PEM files into a folder.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

struct LeafOptions {
  std::vector<std::string> hosts = {"localhost", "127.0.0.1"};  // DNS names or IP addresses
  bool expired = false;
  bool selfSigned = false;
};

struct Leaf {
  KeyPtr key;
  CertPtr cert;
  std::string certPem;
  std::string keyPem;
};

class TestPki {
 public:
  // A new CA ("Ridor Test CA"), its certificate written to <folder>/ca.pem.
  explicit TestPki(const std::string& folder);

  Leaf Issue(const LeafOptions& options) const;
  const std::string& CaFile() const { return caFile_; }
  const std::string& CaPem() const { return caPem_; }

 private:
  KeyPtr caKey_;
  CertPtr caCert_;
  std::string caPem_;
  std::string caFile_;
};

std::string ToPem(X509* cert);
std::string ToPem(EVP_PKEY* key);

}  // namespace testing_support
