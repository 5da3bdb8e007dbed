#pragma once
// The signing library: the user's USB-key certificates, signatures and key
// requests, on PKCS#11 tokens (through the p11-kit proxy unless a setting
// names another module) with OpenSSL for the formats. Private keys never
// leave their token: every signature is made by the token.
//
// Conventions: text arguments are NUL-terminated UTF-8 (null counts as
// empty). A text result is the caller's and goes back through FreeMemory; an
// empty one is never allocated. A failure answers "E:1000" (text results) or
// false, and GetLastError then describes it, once per failure, per instance.
// The text formats are described in docs/isign_formats.md.
//
// Threads: an instance is used by one thread at a time. Instances share one
// module initialisation, one session per token and the PIN cache of their
// process; those are locked inside.
#include <memory>
#include <optional>
#include <string>

#include "isign/certificate.h"
#include "isign/pkcs11_module.h"
#include "isign/settings.h"

class CiSignWrap {
 public:
  // Certificate types, sign types, formats and key specs as the callers pass them.
  enum CertType { kRsa = 0, kSm2 = 1 };
  enum SignType { kPkcs1Attach = 0, kPkcs1 = 1, kPkcs7Attach = 2 };
  enum Format { kRaw = 0, kDer = 1 };
  enum KeySpecArg { kAnySpec = 0, kExchange = 1, kSignature = 2 };
  enum SubType { kSingle = 0, kDouble = 1 };

  static constexpr const char* kFailure = "E:1000";

  CiSignWrap();
  explicit CiSignWrap(isign::Settings settings);
  ~CiSignWrap();
  CiSignWrap(const CiSignWrap&) = delete;
  CiSignWrap& operator=(const CiSignWrap&) = delete;

  // Certificates of `certType` on the tokens labelled `cspName` ("" = all)
  // whose key spec is `keySpec` (0 = any); "[]" when there are none.
  char* GetCertList(int certType, const char* cspName, int keySpec);
  // Selects the one certificate matching every non-empty condition.
  bool SelectCert(const char* subjectDn, const char* issuerDn, const char* serialNumber);
  char* GetSignCertInfo();
  char* GetSignCert();
  // Signs `data` (its UTF-8 bytes) with the selected certificate's key;
  // asks for the token's PIN the first time.
  char* Sign(const char* hash, int signType, int format, const char* data);
  // A key pair made on the token and its PKCS#10 request signed there. The
  // 8-argument form also answers the key's sign-object key, which stays
  // valid until the next call on this instance.
  char* CreateX509ReqData(int certType, int subType, int keyLength, int keySpec, const char* subjectCn,
                          const char* cspName, const char* container);
  char* CreateX509ReqData(int certType, int subType, int keyLength, int keySpec, const char* subjectCn,
                          const char* cspName, const char* container, char** signObjKey);
  // Stores the signing certificate beside its key pair; with an encryption
  // certificate, also opens the envelope of its private key on the token.
  bool ImportCertData(const char* signCert, const char* encCert, const char* symmCipher, const char* asymCipher);
  bool ImportCertData(const char* signCert, const char* encCert, const char* symmCipher, const char* asymCipher,
                      const char* signObjKey);
  char* GetLastError();
  void FreeMemory(void* text);

  // Logs this process out of the tokens labelled `cspName` ("" = every
  // token) and wipes their cached PINs.
  static void ClearPINCodeCache(const char* cspName);
  // The same for the one token labelled `cspName` (not ""), as a page names
  // its key; false when no such token is plugged in or was used by this
  // process (the last error says which).
  bool ForgetPin(const char* cspName);

 private:
  struct Selected {
    isign::Token token;
    isign::Bytes id;
    std::string label;
    isign::Bytes der;
    isign::KeyKind kind = isign::KeyKind::Other;
  };
  template <typename Work>
  char* TextResult(Work&& work);
  template <typename Work>
  bool BoolResult(Work&& work);
  isign::Pkcs11Module& Module();
  // The selected certificate's token as present now; throws Failure.
  isign::Token PresentToken(const isign::Token& token);

  std::string ListCertificates(int certType, const std::string& cspName, int keySpec);
  void Select(const std::string& subjectDn, const std::string& issuerDn, const std::string& serial);
  std::string SignText(const std::string& hashName, int signType, int format, const std::string& data);
  std::string CreateRequest(int certType, int subType, int keyLength, int keySpec, const std::string& subjectCn,
                            const std::string& cspName, const std::string& container, bool wantObjKey);
  void Import(const std::string& signCert, const std::string& encCert, const std::string& symmCipher,
              const std::string& asymCipher, const std::string& signObjKey);

  isign::Settings settings_;
  std::shared_ptr<isign::Pkcs11Module> module_;
  std::optional<std::string> lastError_;
  std::optional<Selected> selected_;
  std::string signObjKey_;
};
