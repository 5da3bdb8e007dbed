#pragma once
// What the signing library takes from the system's settings: which PKCS#11
// module reaches the tokens, which program asks for a PIN, and which token
// mechanism signs with SM2 keys (PKCS#11 names none; each token maker has its
// own vendor-defined number).
#include <optional>
#include <string>

namespace isign {

// The p11-kit proxy reaches every token the system's modules know, so the
// library needs no module of its own unless a setting names one.
inline constexpr const char* kDefaultModulePath = "p11-kit-proxy.so";
// Found on PATH, like every desktop's PIN prompt.
inline constexpr const char* kDefaultPinEntry = "pinentry";

struct Settings {
  std::string modulePath = kDefaultModulePath;
  std::string pinEntryProgram = kDefaultPinEntry;
  // The token's mechanism for SM2 signatures over the message (it hashes
  // with SM3 itself); without one, SM2 signing fails with a clear text.
  std::optional<unsigned long> sm2SignMechanism;
};

// The settings that default-constructed instances take. The system sets them
// once at start-up, before the first instance is made.
void SetDefaultSettings(const Settings& settings);
Settings DefaultSettings();

}  // namespace isign
