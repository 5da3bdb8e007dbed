/*
 * Builds a private SoftHSM2 setup in a temporary directory for each test object. The constructor
 * writes a config naming its own token directory, passes SOFTHSM2_CONF and that path to conf_,
 * installs a shell PIN prompt that answers from a "pin" file, and initialises the default token.
 * Tokens and keys are made by running softhsm2-util, while certificates go in through the PKCS#11
 * module. PinRequests and Descriptions read the logs the prompt script appends to, and Settings
 * points the library under test at this module and script.
 */
#include "softhsm_token.h"

#include <fcntl.h>
#include <openssl/pem.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <stdexcept>

#include "isign/pkcs11_module.h"
#include "isign/token_objects.h"

// posix_spawnp needs the current environment, so a child tool can read SOFTHSM2_CONF.
extern char** environ;

namespace isign_test {
namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// Speaks the few lines of the Assuan protocol a PIN prompt needs, answering
// GETPIN from the file "pin" beside it (cancelling when there is none).
constexpr const char* kPinEntryScript = R"sh(#!/bin/sh
dir=$(dirname "$0")
echo "OK Pleased to meet you"
while IFS= read -r line; do
  case "$line" in
    GETPIN)
      echo x >> "$dir/getpin.count"
      if [ -s "$dir/pin" ]; then printf 'D %s\n' "$(cat "$dir/pin")"; echo OK
      else echo "ERR 83886179 Operation cancelled <Pinentry>"; fi ;;
    BYE) echo "OK closing connection"; exit 0 ;;
    SETDESC*) printf '%s\n' "${line#SETDESC }" >> "$dir/desc.log"; echo OK ;;
    *) echo OK ;;
  esac
done
)sh";

}  // namespace

// The char pointers borrow from argv's strings, so argv must outlive the spawn. The const_cast
// only satisfies the spawn signature. The program is looked up on PATH, and its stdout goes to
// /dev/null while stderr stays visible. The function returns -1 when the spawn fails or the child
// ends by a signal, and otherwise the exit status.
int Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The token directory must exist before softhsm2-util initialises a token in it. The PIN file is
// written first so the prompt answers from the start.
SoftHsmToken::SoftHsmToken() : conf_("SOFTHSM2_CONF", dir_.File("softhsm2.conf")) {
  mkdir(dir_.File("tokens").c_str(), 0700);
  WriteFile(dir_.File("softhsm2.conf"),
            "directories.tokendir = " + dir_.File("tokens") + "\nobjectstore.backend = file\nlog.level = ERROR\n");
  WriteFile(dir_.File("pinentry"), kPinEntryScript);
  chmod(dir_.File("pinentry").c_str(), 0700);
  AnswerPin(kUserPin);
  AddToken(label_, kUserPin);
}

void SoftHsmToken::AddToken(const std::string& label, const std::string& pin) {
  // --free takes the first unused slot. A failed spawn (-1) also counts as failure.
  if (Run({"softhsm2-util", "--init-token", "--free", "--label", label, "--so-pin", "so-pin-1", "--pin", pin}) != 0) {
    throw std::runtime_error("softhsm2-util --init-token failed");
  }
}

// The key goes to disk as unencrypted PEM only for the import and is removed before the status is
// checked, so it is gone even when the import throws.
void SoftHsmToken::ImportKey(EVP_PKEY* key, const std::string& label, const isign::Bytes& id,
                             const std::string& tokenLabel, const std::string& pin) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PKCS8PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  WriteFile(dir_.File("key.pem"), std::string(data, static_cast<std::size_t>(size)));
  BIO_free(bio);
  const int status = Run({"softhsm2-util", "--import", dir_.File("key.pem"), "--token", tokenLabel, "--label", label,
                          "--id", isign::Hex(id), "--pin", pin});
  std::remove(dir_.File("key.pem").c_str());
  if (status != 0) throw std::runtime_error("softhsm2-util --import failed");
}

void SoftHsmToken::WriteCertificate(X509* cert, const std::string& label, const isign::Bytes& id,
                                    const std::string& tokenLabel) {
  // The lock is held until the function returns, covering the whole session use. Only the first
  // token with this label is written to.
  auto module = isign::Pkcs11Module::Acquire(kSoftHsmModule);
  auto lock = module->Lock();
  const auto tokens = module->Tokens(tokenLabel);
  if (tokens.empty()) throw std::runtime_error("no token " + tokenLabel);
  const isign::Bytes der = isign::CertificateDer(cert);
  const isign::Bytes name(label.begin(), label.end());
  unsigned char* subjectDer = nullptr;
  const int subjectSize = i2d_X509_NAME(X509_get_subject_name(cert), &subjectDer);
  const isign::Bytes subject(subjectDer, subjectDer + subjectSize);
  OPENSSL_free(subjectDer);
  const CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
  const CK_CERTIFICATE_TYPE x509 = CKC_X_509;
  const CK_BBOOL yes = CK_TRUE;
  const CK_BBOOL no = CK_FALSE;
  std::vector<CK_ATTRIBUTE> attributes{isign::Attr(CKA_CLASS, certClass),
                                       isign::Attr(CKA_CERTIFICATE_TYPE, x509),
                                       isign::Attr(CKA_TOKEN, yes),
                                       isign::Attr(CKA_PRIVATE, no),
                                       isign::AttrBytes(CKA_ID, id),
                                       isign::AttrBytes(CKA_LABEL, name),
                                       isign::AttrBytes(CKA_SUBJECT, subject),
                                       isign::AttrBytes(CKA_VALUE, der)};
  // SoftHSM2 writes token objects for a logged-in user only; the login
  // ends with the call so the library under test starts logged out.
  const CK_SESSION_HANDLE session = module->Session(tokens.front());
  // Copied because C_Login takes a non-const pointer.
  std::string pin = kUserPin;
  module->f()->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size());
  CK_OBJECT_HANDLE object = 0;
  const CK_RV rv =
      module->f()->C_CreateObject(session, attributes.data(), static_cast<CK_ULONG>(attributes.size()), &object);
  // Logout happens before rv is checked, so a failed create also leaves the session logged out.
  module->f()->C_Logout(session);
  if (rv != CKR_OK) throw std::runtime_error(isign::DescribeResult("the certificate cannot be written", rv));
}

void SoftHsmToken::AnswerPin(const std::string& pin) { WriteFile(dir_.File("pin"), pin); }

// Each GETPIN appends "x\n", so three requests give "x\nx\nx\n", which counts as 3.
int SoftHsmToken::PinRequests() const {
  if (!testing_support::FileExists(dir_.File("getpin.count"))) return 0;
  const std::string count = ReadFile(dir_.File("getpin.count"));
  return static_cast<int>(std::count(count.begin(), count.end(), '\n'));
}

// Holds one line per SETDESC, unescaped text after the command word. It is empty before any
// prompt.
std::string SoftHsmToken::Descriptions() const {
  return testing_support::FileExists(dir_.File("desc.log")) ? ReadFile(dir_.File("desc.log")) : std::string();
}

isign::Settings SoftHsmToken::Settings() const {
  isign::Settings settings;
  settings.modulePath = kSoftHsmModule;
  settings.pinEntryProgram = dir_.File("pinentry");
  return settings;
}

}  // namespace isign_test
