/*
 * Implements the enrollment calls as thin wrappers. Each public call bounds its text arguments
 * with CheckedText and runs the work inside isign::GuardedCall, which answers false on failure
 * with lastError_ set. Text results go out through CopyOut, and the caller returns them through
 * FreeMemory. The PKCS#11 module is acquired on first use and kept in module_. Requests and
 * imports check everything the page sent before they take the module lock, pick the one matching
 * token and log in through the configured PIN entry program.
 */
#include "certenroll/cert_enrollment.h"

#include <string>
#include <utility>
#include <vector>

#include "certenroll/csp_info.h"
#include "certenroll/key_envelope.h"
#include "certenroll/request_choice.h"
#include "certenroll/subject_name.h"
#include "isign/certificate_store.h"
#include "isign/key_enrollment.h"
#include "isign/library_call.h"
#include "isign/library_memory.h"
#include "isign/token_import.h"

using isign::CheckedText;
using isign::Failure;

namespace {

// Longer page text than these is no type or digest name.
constexpr std::size_t kMaxTypeName = 16;

// Folds only ASCII letters, so other bytes must match exactly; "ePass" and "EPASS" match, and
// labels of different lengths fail at once.
bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The tokens a CSP name names: every token for "", else those whose label
// is the name with ASCII case ignored, as CSP names are compared (the
// enrollment object hands them on lower-cased). Labels differing only in
// case are then two keys of one name, which a request refuses rather than
// guess.
std::vector<isign::Token> TokensNamed(isign::Pkcs11Module& module, const std::string& cspName) {
  std::vector<isign::Token> named;
  // Every token is listed and the filter is applied here with case ignored; each match is moved
  // out of the temporary list.
  for (isign::Token& token : module.Tokens("")) {
    if (cspName.empty() || SameIgnoringAsciiCase(token.label, cspName)) named.push_back(std::move(token));
  }
  return named;
}

}  // namespace

CCertEnrollment::CCertEnrollment() : CCertEnrollment(isign::DefaultSettings()) {}

CCertEnrollment::CCertEnrollment(isign::Settings settings) : settings_(std::move(settings)) {}

CCertEnrollment::~CCertEnrollment() = default;

template <typename Work>
char* CCertEnrollment::TextResult(Work&& work) {
  std::string text;
  if (!isign::GuardedCall(lastError_, [&] { text = work(); })) return nullptr;
  char* out = isign::CopyOut(text);
  if (out == nullptr) lastError_ = "out of memory";
  return out;
}

// Every caller reaches this from inside guarded work, so a failure while acquiring the module
// surfaces as that call's error.
isign::Pkcs11Module& CCertEnrollment::Module() {
  // Loaded on first use, and shared with every signing-library instance of
  // the same module in this process.
  if (!module_) module_ = isign::Pkcs11Module::Acquire(settings_.modulePath);
  return *module_;
}

char* CCertEnrollment::GetCSPInfo() {
  return TextResult([&] { return ListTokens(); });
}

std::string CCertEnrollment::ListTokens() { return certenroll::CspInfoJson(Module(), settings_); }

char* CCertEnrollment::GetAllCertInfo() {
  return TextResult([&] { return ListCertificates(); });
}

std::string CCertEnrollment::ListCertificates() {
  // The comma goes before every entry except the first, found by the text being longer than "[";
  // with no certificates the result is "[]".
  std::string list = "[";
  for (const isign::TokenCertificate& entry : isign::ListCertificates(Module(), "")) {
    if (list.size() > 1) list += ",";
    list += isign::CertificateJson(entry, true);
  }
  return list + "]";
}

char* CCertEnrollment::CreatePKCS10CertRequisition(const char* certType, const char* digest, int subType, int keyLength,
                                                   const char* cspName, const char* subjectDn, int /*signFlags*/) {
  // signFlags is ignored; each text passes CheckedText with its own limit (16 for type and digest)
  // before CreateRequest sees it.
  return TextResult([&] {
    return CreateRequest(CheckedText(certType, kMaxTypeName, "the certificate type"),
                         CheckedText(digest, kMaxTypeName, "the digest"), subType, keyLength,
                         CheckedText(cspName, isign::kMaxTokenLabel, "the CSP name"),
                         CheckedText(subjectDn, isign::kMaxDn, "the subject DN"));
  });
}

std::string CCertEnrollment::CreateRequest(const std::string& certType, const std::string& digest, int subType,
                                           int keyLength, const std::string& cspName, const std::string& subjectDn) {
  // Everything the page asked for is checked before the token is touched:
  // a request that cannot be made needs no PIN and leaves no key behind.
  const certenroll::RequestChoice choice = certenroll::ChooseRequest(certType, digest, subType, keyLength);
  isign::KeyRequest request;
  request.subject = certenroll::ParseSubjectName(subjectDn);
  // Checked before the lock and the token are touched, because the setting's mechanism is passed
  // on to MakeKeyAndRequest for SM2.
  if (choice.kind == isign::KeyKind::Sm2 && !settings_.sm2SignMechanism) {
    throw Failure("SM2 requests need the USB key's SM2 mechanism, and no setting names one");
  }
  request.kind = choice.kind;
  request.bits = choice.bits;
  request.hash = choice.hash;
  request.opensEnvelope = choice.opensEnvelope;
  // Every requested key pair is a signature key; a double certificate's encryption key comes
  // later, sealed in the envelope.
  request.spec = isign::KeySpec::Signature;

  isign::Pkcs11Module& module = Module();
  // The lock is held until return, across token choice, login and key generation.
  auto lock = module.Lock();
  const std::vector<isign::Token> tokens = TokensNamed(module, cspName);
  if (tokens.empty()) {
    throw Failure(cspName.empty() ? std::string("no USB key is plugged in")
                                  : "the USB key \"" + cspName + "\" is not plugged in");
  }
  // A key pair made on a guessed key would be lost to the user.
  if (tokens.size() > 1) {
    throw Failure(cspName.empty() ? std::string("more than one USB key is plugged in; name one")
                                  : "more than one USB key is labelled \"" + cspName + "\"");
  }
  // Login happens only once exactly one token has been found, so no PIN is asked for a request
  // that fails earlier.
  module.Login(tokens.front(), isign::PinEntry(settings_.pinEntryProgram));
  // Only the request leaves, Base64-encoded; the key pair stays on the token.
  return isign::Base64(isign::MakeKeyAndRequest(module, tokens.front(), request, settings_.sm2SignMechanism).request);
}

bool CCertEnrollment::ImportSignCert(int subType, const char* signCert, const char* encPrivateKey,
                                     const char* encPublicKey, int /*signFlags*/) {
  // As with requests, signFlags is ignored and each text is bounded by kMaxImportText; the answer
  // is GuardedCall's success.
  return isign::GuardedCall(lastError_, [&] {
    Import(subType, CheckedText(signCert, isign::kMaxImportText, "the signing certificate"),
           CheckedText(encPrivateKey, isign::kMaxImportText, "the encryption key's envelope"),
           CheckedText(encPublicKey, isign::kMaxImportText, "the encryption certificate"));
  });
}

void CCertEnrollment::Import(int subType, const std::string& signCert, const std::string& envelope,
                             const std::string& encCert) {
  // The sub type is checked here because an import does not pass through ChooseRequest.
  if (subType != kSingle && subType != kDouble) {
    throw Failure("unknown certificate sub type " + std::to_string(subType) + " (1 single, 2 double)");
  }
  isign::ImportRequest request;
  request.signCert = isign::ParseCertificate(signCert);
  if (!request.signCert) throw Failure("the signing certificate cannot be read");
  if (subType == kSingle) {
    // A single certificate needs both encryption texts empty; null arguments count as empty.
    if (!envelope.empty() || !encCert.empty()) throw Failure("a single certificate comes without an encryption key");
  } else {
    // The envelope is opened with the RSA signing key, so a non-RSA key is refused before the
    // envelope is parsed.
    if (isign::KindOf(X509_get0_pubkey(request.signCert.get())) != isign::KeyKind::Rsa) {
      throw Failure("double certificates need an RSA signing key");
    }
    request.encCert = isign::ParseCertificate(encCert);
    if (!request.encCert) throw Failure("the encryption certificate cannot be read");
    // ParseKeyEnvelope throws on a malformed envelope, so all parsing ends before the token is
    // locked; both octet strings are then moved into the request.
    certenroll::KeyEnvelope sealed = certenroll::ParseKeyEnvelope(envelope);
    request.symmCipher = std::move(sealed.encryptedKey);
    request.asymCipher = std::move(sealed.wrappedKey);
  }

  isign::Pkcs11Module& module = Module();
  auto lock = module.Lock();
  // The PIN entry program is passed along, so any login happens inside ImportCertificates while
  // the lock is held.
  isign::ImportCertificates(module, request, isign::PinEntry(settings_.pinEntryProgram));
}

char* CCertEnrollment::GetLastError() { return isign::TakeLastError(lastError_); }

void CCertEnrollment::FreeMemory(void* text) { isign::FreeOut(text); }
