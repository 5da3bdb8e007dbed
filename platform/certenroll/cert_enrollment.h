#pragma once
// The enrollment library: which USB keys there are, the certificates on them,
// a PKCS#10 request for a key pair made on a key, and the import of the
// certificates the authority issues for it (a double certificate's
// encryption key arrives sealed and is opened on the key). It runs on the
// signing library's token access, so both share one module initialisation,
// one session per token and the PIN asked once per token.
//
// Conventions: text arguments are NUL-terminated UTF-8 (null counts as
// empty). A text result belongs to the caller until it goes back through
// FreeMemory. A failure answers null (texts) or false, and GetLastError then
// describes it, once per failure, per instance. The text formats are in
// docs/certenroll_formats.md.
//
// Threads: an instance is used by one thread at a time. Requests and
// imports block their caller while the token works and the PIN is asked.
#include <memory>
#include <optional>
#include <string>

#include "isign/pkcs11_module.h"
#include "isign/settings.h"

class CCertEnrollment {
 public:
  // A single certificate (signing only) or a double one (signing, plus an
  // encryption key that the authority makes and seals to the signing key).
  enum SubType { kSingle = 1, kDouble = 2 };

  CCertEnrollment();
  explicit CCertEnrollment(isign::Settings settings);
  ~CCertEnrollment();
  CCertEnrollment(const CCertEnrollment&) = delete;
  CCertEnrollment& operator=(const CCertEnrollment&) = delete;

  // The USB keys present, as a JSON array.
  char* GetCSPInfo();
  // Every certificate on every USB key, as a JSON array.
  char* GetAllCertInfo();
  // A new key pair on the key labelled `cspName` ("" = the only key) and
  // its PKCS#10 request for `subjectDn`, signed on the key with `digest`;
  // asks for the key's PIN the first time. `signFlags` is reserved.
  char* CreatePKCS10CertRequisition(const char* certType, const char* digest, int subType, int keyLength,
                                    const char* cspName, const char* subjectDn, int signFlags);
  // Stores the signing certificate beside its key pair; a double one also
  // brings the encryption certificate and its key's sealed envelope, which
  // is opened before anything is stored. `signFlags` is reserved.
  bool ImportSignCert(int subType, const char* signCert, const char* encPrivateKey, const char* encPublicKey,
                      int signFlags);
  char* GetLastError();
  void FreeMemory(void* text);

 private:
  template <typename Work>
  char* TextResult(Work&& work);
  isign::Pkcs11Module& Module();

  std::string ListTokens();
  std::string ListCertificates();
  std::string CreateRequest(const std::string& certType, const std::string& digest, int subType, int keyLength,
                            const std::string& cspName, const std::string& subjectDn);
  void Import(int subType, const std::string& signCert, const std::string& envelope, const std::string& encCert);

  isign::Settings settings_;
  std::shared_ptr<isign::Pkcs11Module> module_;
  std::optional<std::string> lastError_;
};
