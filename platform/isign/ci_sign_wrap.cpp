/*
 * Carries each public call of the signing library from C text arguments to PKCS#11 work and back.
 * Every public member bounds and converts its text with CheckedText, then runs a private worker
 * inside TextResult or BoolResult, which turn a thrown Failure into the failure result plus
 * lastError_. The module is loaded lazily through Module() and locked for the whole of any call
 * that works on a token. SelectCert stores a Selected copy of one certificate, which
 * GetSignCertInfo, GetSignCert and Sign read, so those fail until a selection succeeds;
 * CreateX509ReqData leaves signObjKey_ for its caller to read.
 */
#include "isign/ci_sign_wrap.h"

#include <cstring>
#include <utility>

#include "isign/certificate_store.h"
#include "isign/failure.h"
#include "isign/hash_algorithm.h"
#include "isign/key_enrollment.h"
#include "isign/library_call.h"
#include "isign/library_memory.h"
#include "isign/signed_data.h"
#include "isign/token_key.h"

using isign::Bytes;
using isign::Failure;

namespace {

using isign::CheckedText;
using isign::kMaxDn;
using isign::kMaxTokenLabel;

// Upper bound on the serial number text; longer text fails in CheckedText before any token is
// touched.
constexpr std::size_t kMaxSerial = 128;
// Sign refuses text longer than 1024 × 1024 bytes before hashing or asking for a PIN.
constexpr std::size_t kMaxSignData = 1024 * 1024;

}  // namespace

CiSignWrap::CiSignWrap() : CiSignWrap(isign::DefaultSettings()) {}

CiSignWrap::CiSignWrap(isign::Settings settings) : settings_(std::move(settings)) {}

CiSignWrap::~CiSignWrap() = default;

// Runs work under GuardedCall, which records a thrown failure in lastError_, and copies the
// answered text into memory the caller frees with FreeMemory. When that copy yields null, the last
// error becomes "out of memory" and, as with any failure, the caller gets a fresh copy of kFailure
// instead.
template <typename Work>
char* CiSignWrap::TextResult(Work&& work) {
  std::string text;
  if (isign::GuardedCall(lastError_, [&] { text = work(); })) {
    if (char* out = isign::CopyOut(text)) return out;
    lastError_ = "out of memory";
  }
  return isign::CopyOut(kFailure);
}

// Same guard as TextResult for members that answer a bool: GuardedCall's answer is returned, and a
// failure lands in lastError_.
template <typename Work>
bool CiSignWrap::BoolResult(Work&& work) {
  return isign::GuardedCall(lastError_, std::forward<Work>(work));
}

isign::Pkcs11Module& CiSignWrap::Module() {
  // Loaded on first use: every process that makes an instance does not need
  // the tokens.
  if (!module_) module_ = isign::Pkcs11Module::Acquire(settings_.modulePath);
  // module_ is never reset here, so every later call on this instance reuses the module acquired
  // first.
  return *module_;
}

// Among the tokens with the same label, answers the present entry whose slot and serial both
// match; a key moved to another slot, or one with another serial under that label, counts as not
// plugged in.
isign::Token CiSignWrap::PresentToken(const isign::Token& token) {
  for (const isign::Token& present : Module().Tokens(token.label)) {
    if (present.slot == token.slot && present.serial == token.serial) return present;
  }
  throw Failure("the USB key \"" + token.label + "\" is not plugged in");
}

char* CiSignWrap::GetCertList(int certType, const char* cspName, int keySpec) {
  return TextResult(
      [&] { return ListCertificates(certType, CheckedText(cspName, kMaxTokenLabel, "the CSP name"), keySpec); });
}

// Maps the caller's type to a KeyKind and checks that keySpec lies in kAnySpec..kSignature before
// listing, so bad arguments fail without reading any token.
std::string CiSignWrap::ListCertificates(int certType, const std::string& cspName, int keySpec) {
  isign::KeyKind kind;
  switch (certType) {
    case kRsa:
      kind = isign::KeyKind::Rsa;
      break;
    case kSm2:
      kind = isign::KeyKind::Sm2;
      break;
    default:
      throw Failure("unknown certificate type " + std::to_string(certType));
  }
  if (keySpec < kAnySpec || keySpec > kSignature) throw Failure("unknown key spec " + std::to_string(keySpec));
  // The JSON array is built by hand: list.size() > 1 means an entry already follows the "[", so
  // two matches grow "[" to "[{…}" to "[{…},{…}", and with none the answer stays "[]".
  std::string list = "[";
  for (const isign::TokenCertificate& entry : isign::ListCertificates(Module(), cspName)) {
    if (entry.kind != kind) continue;
    // kAnySpec lets both specs through; kExchange and kSignature keep only entries of that spec.
    if (keySpec == kExchange && entry.spec != isign::KeySpec::Exchange) continue;
    if (keySpec == kSignature && entry.spec != isign::KeySpec::Signature) continue;
    if (list.size() > 1) list += ",";
    list += isign::CertificateJson(entry, false);
  }
  return list + "]";
}

bool CiSignWrap::SelectCert(const char* subjectDn, const char* issuerDn, const char* serialNumber) {
  return BoolResult([&] {
    Select(CheckedText(subjectDn, kMaxDn, "the subject DN"), CheckedText(issuerDn, kMaxDn, "the issuer DN"),
           CheckedText(serialNumber, kMaxSerial, "the serial number"));
  });
}

// Searches every token, not one label; an empty condition matches any certificate, but all three
// empty is refused.
void CiSignWrap::Select(const std::string& subjectDn, const std::string& issuerDn, const std::string& serial) {
  if (subjectDn.empty() && issuerDn.empty() && serial.empty()) throw Failure("no certificate was named");
  std::optional<Selected> found;
  for (isign::TokenCertificate& entry : isign::ListCertificates(Module(), "")) {
    X509* cert = entry.cert.get();
    // DN text is compared exactly as DistinguishedName renders it, while the serial goes through
    // SameSerial instead of plain equality.
    if (!subjectDn.empty() && isign::DistinguishedName(X509_get_subject_name(cert)) != subjectDn) continue;
    if (!issuerDn.empty() && isign::DistinguishedName(X509_get_issuer_name(cert)) != issuerDn) continue;
    if (!serial.empty() && !isign::SameSerial(isign::SerialText(cert), serial)) continue;
    if (found) {
      // The same certificate on two tokens, or a loose condition: signing
      // with a guessed one could sign with the wrong key.
      throw Failure("more than one certificate matches; name it by issuer and serial number");
    }
    // Only what later calls need is kept, with the certificate as DER bytes, so no OpenSSL object
    // outlives the listing.
    found = Selected{entry.token, entry.id, entry.label, entry.der, entry.kind};
  }
  if (!found) throw Failure("no certificate on the USB keys matches");
  // selected_ changes only here, after exactly one match, so a failed SelectCert leaves the
  // earlier selection in force.
  selected_ = std::move(found);
}

// Rebuilds a TokenCertificate from the stored copy so CertificateJson can describe it in detail;
// the key spec is read again from the certificate with SpecOf, since Selected does not keep it.
char* CiSignWrap::GetSignCertInfo() {
  return TextResult([&] {
    if (!selected_) throw Failure("no certificate is selected");
    isign::TokenCertificate entry;
    entry.token = selected_->token;
    entry.id = selected_->id;
    entry.cert = isign::ParseCertificateDer(selected_->der);
    entry.label = selected_->label;
    entry.kind = selected_->kind;
    entry.spec = isign::SpecOf(entry.cert.get());
    return isign::CertificateJson(entry, true);
  });
}

char* CiSignWrap::GetSignCert() {
  return TextResult([&] {
    if (!selected_) throw Failure("no certificate is selected");
    // The answer is the selected certificate's DER bytes in Base64.
    return isign::Base64(selected_->der);
  });
}

char* CiSignWrap::Sign(const char* hash, int signType, int format, const char* data) {
  return TextResult([&] {
    return SignText(CheckedText(hash, isign::kMaxHashName, "the hash name"), signType, format,
                    CheckedText(data, kMaxSignData, "the text to sign"));
  });
}

// Checks arguments and the hash before touching the module, then, under the module lock, finds the
// token, logs in, looks up the private key by the certificate's CKA_ID and has the token sign.
std::string CiSignWrap::SignText(const std::string& hashName, int signType, int format, const std::string& data) {
  if (!selected_) throw Failure("no certificate is selected");
  if (signType < kPkcs1Attach || signType > kPkcs7Attach)
    throw Failure("unknown sign type " + std::to_string(signType));
  if (format != kRaw && format != kDer) throw Failure("unknown signature format " + std::to_string(format));
  if (data.empty()) throw Failure("there is no text to sign");
  const bool sm2 = selected_->kind == isign::KeyKind::Sm2;
  // An empty name means SM3 for an SM2 key; for RSA the empty name goes on to FindHash, which
  // answers SHA256. A name such as "sha384" is found regardless of case.
  const isign::HashAlgorithm* hash = isign::FindHash(hashName.empty() && sm2 ? "SM3" : hashName);
  if (hash == nullptr) throw Failure("unknown hash \"" + hashName + "\"");
  // Checked before the PIN is asked: a signature that cannot be made needs
  // no login.
  if (sm2 && !settings_.sm2SignMechanism) {
    throw Failure("SM2 signing needs the USB key's SM2 mechanism, and no setting names one");
  }
  // Each table entry says which key kind it serves, so for example SHA256 with an SM2 key is
  // refused here, before any login.
  if (sm2 ? !hash->forSm2 : !hash->forRsa) {
    throw Failure(std::string("the hash ") + hash->name + " does not go with " + (sm2 ? "SM2" : "RSA") + " keys");
  }

  isign::Pkcs11Module& module = Module();
  // The lock is held until the signature is done, so no other instance's call uses this token's
  // session in between.
  auto lock = module.Lock();
  // While the session on the selected token lasts, the token is still there:
  // the slots are looked through only when it does not.
  const isign::Token token = module.HasSession(selected_->token) ? selected_->token : PresentToken(selected_->token);
  // Login comes before the session and key lookup so the lookup can see the token's private
  // objects.
  module.Login(token, isign::PinEntry(settings_.pinEntryProgram));
  const CK_SESSION_HANDLE session = module.Session(token);
  const CK_OBJECT_HANDLE keyHandle = module.PrivateKey(token, selected_->id);
  if (keyHandle == CK_INVALID_HANDLE) throw Failure("the USB key holds no private key for the selected certificate");
  const isign::TokenKey key(module.f(), session, keyHandle, selected_->kind, settings_.sm2SignMechanism);

  // The bytes of the UTF-8 text are what gets signed, without any terminating NUL.
  const Bytes message(data.begin(), data.end());
  try {
    // Only kPkcs1 answers a bare signature, and only here does format choose between DER and raw
    // form.
    if (signType == kPkcs1) {
      return isign::Base64(
          key.Sign(*hash, message, format == kDer ? isign::SignatureForm::Der : isign::SignatureForm::Raw));
    }
    const isign::X509Ptr cert = isign::ParseCertificateDer(selected_->der);
    // Inside SignedData the signature over the covered bytes is always asked for in DER form,
    // whatever format says.
    const auto signer = [&](const Bytes& covered) { return key.Sign(*hash, covered, isign::SignatureForm::Der); };
    // kPkcs7Attach adds SignedAttributes::ContentTypeTimeDigest; kPkcs1Attach builds the same
    // SignedData with SignedAttributes::None.
    const auto attributes =
        signType == kPkcs7Attach ? isign::SignedAttributes::ContentTypeTimeDigest : isign::SignedAttributes::None;
    return isign::Base64(isign::BuildSignedData(cert.get(), selected_->kind, *hash, message, attributes, signer));
  } catch (...) {
    // The next signature looks the key up again: its object may have been
    // replaced meanwhile.
    module.ForgetKeys(token);
    throw;
  }
}

// The seven-argument form makes the same request but keeps no sign-object key.
char* CiSignWrap::CreateX509ReqData(int certType, int subType, int keyLength, int keySpec, const char* subjectCn,
                                    const char* cspName, const char* container) {
  return TextResult([&] {
    return CreateRequest(certType, subType, keyLength, keySpec,
                         CheckedText(subjectCn, isign::kMaxSubjectCn, "the subject CN"),
                         CheckedText(cspName, kMaxTokenLabel, "the CSP name"),
                         CheckedText(container, isign::kMaxContainerName, "the container name"), false);
  });
}

char* CiSignWrap::CreateX509ReqData(int certType, int subType, int keyLength, int keySpec, const char* subjectCn,
                                    const char* cspName, const char* container, char** signObjKey) {
  // Cleared first, so after a failure *signObjKey points at an empty string rather than at an
  // earlier key.
  signObjKey_.clear();
  char* result = TextResult([&] {
    return CreateRequest(certType, subType, keyLength, keySpec,
                         CheckedText(subjectCn, isign::kMaxSubjectCn, "the subject CN"),
                         CheckedText(cspName, kMaxTokenLabel, "the CSP name"),
                         CheckedText(container, isign::kMaxContainerName, "the container name"), true);
  });
  // The pointer is into signObjKey_, not a CopyOut result, and stays good only until signObjKey_
  // changes on a later call.
  if (signObjKey != nullptr) *signObjKey = signObjKey_.data();
  return result;
}

// Type, subtype and spec are checked before the lock and the login, so wrong arguments never ask
// for a PIN; the key size is checked later by MakeKeyAndRequest.
std::string CiSignWrap::CreateRequest(int certType, int subType, int keyLength, int keySpec,
                                      const std::string& subjectCn, const std::string& cspName,
                                      const std::string& container, bool wantObjKey) {
  isign::KeyRequest request;
  request.kind = certType == kRsa   ? isign::KeyKind::Rsa
                 : certType == kSm2 ? isign::KeyKind::Sm2
                                    : isign::KeyKind::Other;
  if (request.kind == isign::KeyKind::Other) throw Failure("unknown certificate type " + std::to_string(certType));
  if (subType != kSingle && subType != kDouble) throw Failure("unknown certificate subtype " + std::to_string(subType));
  if (keySpec != kExchange && keySpec != kSignature) throw Failure("unknown key spec " + std::to_string(keySpec));
  request.bits = keyLength;
  request.spec = keySpec == kExchange ? isign::KeySpec::Exchange : isign::KeySpec::Signature;
  // kDouble marks a key that will later open an encryption key's envelope, which MakeKeyAndRequest
  // grants as unwrap rights.
  request.opensEnvelope = subType == kDouble;
  request.subjectCn = subjectCn;
  request.label = container;

  isign::Pkcs11Module& module = Module();
  auto lock = module.Lock();
  // With cspName "" every token is listed and the first is used; with a label, the first token
  // bearing it.
  const std::vector<isign::Token> tokens = module.Tokens(cspName);
  if (tokens.empty()) {
    throw Failure(cspName.empty() ? std::string("no USB key is plugged in")
                                  : "the USB key \"" + cspName + "\" is not plugged in");
  }
  module.Login(tokens.front(), isign::PinEntry(settings_.pinEntryProgram));
  const isign::MadeRequest made = isign::MakeKeyAndRequest(module, tokens.front(), request, settings_.sm2SignMechanism);
  // Only the eight-argument form keeps the new key's CKA_ID, as hex.
  if (wantObjKey) signObjKey_ = isign::Hex(made.keyId);
  return isign::Base64(made.request);
}

bool CiSignWrap::ImportCertData(const char* signCert, const char* encCert, const char* symmCipher,
                                const char* asymCipher) {
  // Forwards nullptr as the sign-object key, which CheckedText treats as empty, so request.keyId
  // stays unset in Import.
  return ImportCertData(signCert, encCert, symmCipher, asymCipher, nullptr);
}

bool CiSignWrap::ImportCertData(const char* signCert, const char* encCert, const char* symmCipher,
                                const char* asymCipher, const char* signObjKey) {
  return BoolResult([&] {
    Import(CheckedText(signCert, isign::kMaxImportText, "the signing certificate"),
           CheckedText(encCert, isign::kMaxImportText, "the encryption certificate"),
           CheckedText(symmCipher, isign::kMaxImportText, "the symmetric cipher text"),
           CheckedText(asymCipher, isign::kMaxImportText, "the asymmetric cipher text"),
           CheckedText(signObjKey, isign::kMaxContainerName, "the sign-object key"));
  });
}

// All text is parsed and decoded before the module is loaded or locked, so malformed input fails
// without touching any token.
void CiSignWrap::Import(const std::string& signCert, const std::string& encCert, const std::string& symmCipher,
                        const std::string& asymCipher, const std::string& signObjKey) {
  isign::ImportRequest request;
  request.signCert = isign::ParseCertificate(signCert);
  if (!request.signCert) throw Failure("the signing certificate cannot be read");
  if (!signObjKey.empty() && !isign::FromHex(signObjKey, request.keyId))
    throw Failure("the sign-object key is not ours");
  // Without an encryption certificate the two cipher texts are not looked at; with one, both must
  // decode from Base64 to non-empty bytes.
  if (!encCert.empty()) {
    request.encCert = isign::ParseCertificate(encCert);
    if (!request.encCert) throw Failure("the encryption certificate cannot be read");
    if (!isign::FromBase64(symmCipher, request.symmCipher) || request.symmCipher.empty() ||
        !isign::FromBase64(asymCipher, request.asymCipher) || request.asymCipher.empty()) {
      throw Failure("the encryption key's envelope is missing or not Base64");
    }
  }
  isign::Pkcs11Module& module = Module();
  auto lock = module.Lock();
  isign::ImportCertificates(module, request, isign::PinEntry(settings_.pinEntryProgram));
}

// TakeLastError takes the text from lastError_, which TextResult and BoolResult fill.
char* CiSignWrap::GetLastError() { return isign::TakeLastError(lastError_); }

void CiSignWrap::FreeMemory(void* text) { isign::FreeOut(text); }

// Static, so there is no instance to record a failure, and nothing is reported. A null name
// becomes "", which covers every token, and strnlen reads at most kMaxTokenLabel + 1 bytes of the
// name.
void CiSignWrap::ClearPINCodeCache(const char* cspName) {
  isign::Pkcs11Module::ForgetPins(cspName == nullptr ? std::string()
                                                     : std::string(cspName, strnlen(cspName, kMaxTokenLabel + 1)));
}

// Unlike ClearPINCodeCache, it needs a named token and reports whether that token was known.
bool CiSignWrap::ForgetPin(const char* cspName) {
  bool known = false;
  const bool listed = isign::GuardedCall(lastError_, [&] {
    const std::string label = isign::CheckedText(cspName, kMaxTokenLabel, "the USB key's name");
    if (label.empty()) throw Failure("no USB key was named");
    // A key plugged in but not used yet has no PIN here: it is known all the same.
    known = !Module().Tokens(label).empty();
    // ForgetPins is on the left so it always runs; with known first, || would skip wiping the PINs
    // of a plugged-in key.
    known = isign::Pkcs11Module::ForgetPins(label) || known;
    if (!known) throw Failure("no USB key \"" + label + "\" is known");
  });
  // listed is false whenever a Failure was thrown, and the last error then says why, so both must
  // hold for true.
  return listed && known;
}
