#pragma once
// A SoftHSM2 token made by the test in its own folder (SOFTHSM2_CONF points
// there), the PIN prompt stand-in that answers for it, and helpers that put
// keys and certificates on it the way an issuing authority's tools would.
#include <string>
#include <vector>

#include "isign/certificate.h"
#include "isign/settings.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace isign_test {

inline constexpr const char* kSoftHsmModule = "/usr/lib/softhsm/libsofthsm2.so";
inline constexpr const char* kUserPin = "4321-pin";

class SoftHsmToken {
 public:
  SoftHsmToken();

  // Another initialised token in the same store.
  void AddToken(const std::string& label, const std::string& pin);
  // Puts `key` (private and public half) on the token under `label` and `id`.
  void ImportKey(EVP_PKEY* key, const std::string& label, const isign::Bytes& id,
                 const std::string& tokenLabel = "isign-test", const std::string& pin = kUserPin);
  // Writes a certificate object (a public object: no login).
  void WriteCertificate(X509* cert, const std::string& label, const isign::Bytes& id,
                        const std::string& tokenLabel = "isign-test");

  // What the PIN prompt stand-in answers; an empty text makes it cancel.
  void AnswerPin(const std::string& pin);
  // How often the stand-in was asked for a PIN.
  int PinRequests() const;
  // The descriptions it was shown, one a line.
  std::string Descriptions() const;

  isign::Settings Settings() const;
  const std::string& label() const { return label_; }
  std::string Folder() const { return dir_.path(); }

 private:
  testing_support::TempDir dir_;
  testing_support::ScopedEnv conf_;
  std::string label_ = "isign-test";
};

// Runs argv (no shell); its exit status.
int Run(const std::vector<std::string>& argv);

}  // namespace isign_test
