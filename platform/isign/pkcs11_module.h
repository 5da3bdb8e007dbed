#pragma once
// One loaded PKCS#11 module per process and path, shared by every library
// instance: C_Initialize runs once, and C_Finalize only when the last
// instance lets the module go (and only if this library initialised it).
// The module also keeps, per token, one reused session and the cached PIN,
// since PKCS#11 logs a whole application in, not one session.
//
// Threads: every member locks the module; callers keep `Lock()` held across
// a sequence of calls on one token's session.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "isign/pin_entry.h"
#include "isign/pkcs11.h"
#include "isign/secret_text.h"

namespace isign {

struct Token {
  CK_SLOT_ID slot = 0;
  std::string label;   // trimmed of its padding
  std::string serial;  // trimmed of its padding
};

// A fixed-width PKCS#11 text field (label, serial, maker) without its padding.
std::string PaddedText(const unsigned char* text, std::size_t size);

// "<text> (<what the result means>, 0x..)" for a PKCS#11 result.
std::string DescribeResult(const std::string& text, CK_RV rv);

class Pkcs11Module {
 public:
  // The module loaded from `path`, shared with every other holder of the
  // same path; throws Failure when it cannot be loaded or initialised.
  static std::shared_ptr<Pkcs11Module> Acquire(const std::string& path);
  // Logs every token of every loaded module whose label is `tokenLabel`
  // ("" = every token) out and wipes their PINs; true when this process
  // had used such a token.
  static bool ForgetPins(const std::string& tokenLabel);

  ~Pkcs11Module();
  Pkcs11Module(const Pkcs11Module&) = delete;
  Pkcs11Module& operator=(const Pkcs11Module&) = delete;

  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(mutex_); }
  CK_FUNCTION_LIST* f() const { return functions_; }

  // Tokens present now, in slot order; `label` "" = all.
  std::vector<Token> Tokens(const std::string& label);
  // The token's open read-write session, opened on first use and reopened
  // when the token went away and came back.
  CK_SESSION_HANDLE Session(const Token& token);
  // Logs the token's user in: nothing when already logged in, the protected
  // path when the token has one, else the cached PIN or one asked through
  // `pinEntry`. A refused PIN is forgotten and never tried again by us.
  void Login(const Token& token, const PinEntry& pinEntry);
  // The token still holds the session we keep open on it: it has not been
  // taken out since (taking it out closes its sessions).
  bool HasSession(const Token& token);
  // The handle of the private key with CKA_ID `id` on the token's session,
  // looked up once per session and login; CK_INVALID_HANDLE when there is none.
  // ForgetKeys drops what was looked up (a signature with it failed).
  CK_OBJECT_HANDLE PrivateKey(const Token& token, const std::vector<unsigned char>& id);
  void ForgetKeys(const Token& token);

 private:
  struct TokenState {
    CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
    SecretText pin;
    // Private keys by CKA_ID found on `session` under its current login.
    std::map<std::vector<unsigned char>, CK_OBJECT_HANDLE> privateKeys;
  };
  Pkcs11Module(std::string path, CK_FUNCTION_LIST* functions, bool initialised);
  static std::string Key(const Token& token);
  bool ForgetPinsLocked(const std::string& tokenLabel);

  std::string path_;
  CK_FUNCTION_LIST* functions_ = nullptr;
  bool initialised_ = false;
  std::recursive_mutex mutex_;
  std::map<std::string, TokenState> tokens_;
};

}  // namespace isign
