#include "isign/pkcs11_module.h"

#include <p11-kit/p11-kit.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "isign/failure.h"
#include "isign/settings.h"
#include "isign/token_objects.h"

namespace isign {
namespace {

std::mutex& RegistryMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::map<std::string, std::weak_ptr<Pkcs11Module>>& Registry() {
  static auto* registry = new std::map<std::string, std::weak_ptr<Pkcs11Module>>;
  return *registry;
}

// The module of `path`, loaded once for the life of the process: some
// modules cannot be unloaded and loaded again safely, and a loaded module
// costs nothing when unused. The p11-kit proxy, which reaches every token of
// the system's registered modules, is p11-kit itself (p11-kit will not load
// it as a module); any other path is loaded by p11-kit, which manages it so
// that other users of the module in this process do not disturb us. Null
// when it cannot be loaded. Under the registry's lock.
CK_FUNCTION_LIST* LoadedModule(const std::string& path) {
  static auto* loaded = new std::map<std::string, CK_FUNCTION_LIST*>;
  if (const auto found = loaded->find(path); found != loaded->end()) return found->second;
  CK_FUNCTION_LIST* functions = nullptr;
  if (std::filesystem::path(path).filename() == kDefaultModulePath) {
    if (C_GetFunctionList(&functions) != CKR_OK) functions = nullptr;
  } else {
    functions = p11_kit_module_load(path.c_str(), 0);
  }
  if (functions != nullptr) loaded->emplace(path, functions);
  return functions;
}

}  // namespace

std::string PaddedText(const unsigned char* text, std::size_t size) {
  std::string out(reinterpret_cast<const char*>(text), size);
  while (!out.empty() && (out.back() == ' ' || out.back() == '\0')) out.pop_back();
  return out;
}

std::string DescribeResult(const std::string& text, CK_RV rv) {
  // p11-kit's text for the results the standard defines ("Unknown error" for
  // a module's own), with the number.
  char code[32];
  std::snprintf(code, sizeof code, "0x%lX", static_cast<unsigned long>(rv));
  return text + " (" + p11_kit_strerror(rv) + ", " + code + ")";
}

std::shared_ptr<Pkcs11Module> Pkcs11Module::Acquire(const std::string& path) {
  std::lock_guard lock(RegistryMutex());
  if (auto alive = Registry()[path].lock()) return alive;

  CK_FUNCTION_LIST* functions = LoadedModule(path);
  if (functions == nullptr) throw Failure("the PKCS#11 module \"" + path + "\" cannot be loaded");
  const CK_RV rv = p11_kit_module_initialize(functions);
  if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
    throw Failure(DescribeResult("the PKCS#11 module \"" + path + "\" cannot be initialised", rv));
  }
  // Someone else in this process initialised the module: they finalise it.
  const bool ours = rv == CKR_OK;
  // The deleter holds the registry's lock, so a new Acquire of the same path
  // never initialises while the old holder is finalising.
  std::shared_ptr<Pkcs11Module> module(new Pkcs11Module(path, functions, ours), [](Pkcs11Module* gone) {
    std::lock_guard lock(RegistryMutex());
    delete gone;
  });
  Registry()[path] = module;
  return module;
}

bool Pkcs11Module::ForgetPins(const std::string& tokenLabel) {
  std::vector<std::shared_ptr<Pkcs11Module>> loaded;
  {
    std::lock_guard lock(RegistryMutex());
    for (auto& [path, weak] : Registry()) {
      if (auto module = weak.lock()) loaded.push_back(std::move(module));
    }
  }
  bool used = false;
  for (const auto& module : loaded) {
    auto lock = module->Lock();
    used = module->ForgetPinsLocked(tokenLabel) || used;
  }
  return used;
}

Pkcs11Module::Pkcs11Module(std::string path, CK_FUNCTION_LIST* functions, bool initialised)
    : path_(std::move(path)), functions_(functions), initialised_(initialised) {}

Pkcs11Module::~Pkcs11Module() {
  for (auto& [key, state] : tokens_) {
    state.pin.Clear();
    if (state.session != CK_INVALID_HANDLE) {
      functions_->C_Logout(state.session);
      functions_->C_CloseSession(state.session);
    }
  }
  if (initialised_) p11_kit_module_finalize(functions_);
  Registry().erase(path_);
}

std::string Pkcs11Module::Key(const Token& token) {
  return std::to_string(token.slot) + "\n" + token.serial + "\n" + token.label;
}

std::vector<Token> Pkcs11Module::Tokens(const std::string& label) {
  auto lock = Lock();
  CK_ULONG count = 0;
  CK_RV rv = functions_->C_GetSlotList(CK_TRUE, nullptr, &count);
  if (rv != CKR_OK) throw Failure(DescribeResult("the token slots cannot be listed", rv));
  std::vector<CK_SLOT_ID> slots(count);
  if (count > 0) {
    rv = functions_->C_GetSlotList(CK_TRUE, slots.data(), &count);
    if (rv != CKR_OK) throw Failure(DescribeResult("the token slots cannot be listed", rv));
    slots.resize(count);
  }
  std::vector<Token> tokens;
  for (const CK_SLOT_ID slot : slots) {
    CK_TOKEN_INFO info{};
    if (functions_->C_GetTokenInfo(slot, &info) != CKR_OK) continue;  // went away meanwhile
    if ((info.flags & CKF_TOKEN_INITIALIZED) == 0) continue;
    Token token{slot, PaddedText(info.label, sizeof info.label),
                PaddedText(info.serialNumber, sizeof info.serialNumber)};
    if (label.empty() || token.label == label) tokens.push_back(std::move(token));
  }
  return tokens;
}

CK_SESSION_HANDLE Pkcs11Module::Session(const Token& token) {
  auto lock = Lock();
  TokenState& state = tokens_[Key(token)];
  if (state.session != CK_INVALID_HANDLE) {
    CK_SESSION_INFO info{};
    if (functions_->C_GetSessionInfo(state.session, &info) == CKR_OK && info.slotID == token.slot) {
      return state.session;
    }
    // The token went away: its session, login and key handles are gone with it.
    state.session = CK_INVALID_HANDLE;
    state.privateKeys.clear();
  }
  CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
  CK_RV rv = functions_->C_OpenSession(token.slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session);
  if (rv == CKR_TOKEN_WRITE_PROTECTED) {
    rv = functions_->C_OpenSession(token.slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session);
  }
  if (rv != CKR_OK) throw Failure(DescribeResult("the token \"" + token.label + "\" cannot be opened", rv));
  state.session = session;
  return session;
}

void Pkcs11Module::Login(const Token& token, const PinEntry& pinEntry) {
  auto lock = Lock();
  const CK_SESSION_HANDLE session = Session(token);
  CK_SESSION_INFO sessionInfo{};
  if (functions_->C_GetSessionInfo(session, &sessionInfo) == CKR_OK &&
      (sessionInfo.state == CKS_RW_USER_FUNCTIONS || sessionInfo.state == CKS_RO_USER_FUNCTIONS)) {
    return;
  }
  CK_TOKEN_INFO info{};
  CK_RV rv = functions_->C_GetTokenInfo(token.slot, &info);
  if (rv != CKR_OK) throw Failure(DescribeResult("the token \"" + token.label + "\" does not answer", rv));
  const std::string named = "the PIN of the USB key \"" + token.label + "\"";
  if (info.flags & CKF_USER_PIN_LOCKED) throw Failure(named + " is locked");

  TokenState& state = tokens_[Key(token)];
  // Handles of private keys do not outlive the login they were found under.
  state.privateKeys.clear();
  if (info.flags & CKF_PROTECTED_AUTHENTICATION_PATH) {
    rv = functions_->C_Login(session, CKU_USER, nullptr, 0);
  } else {
    SecretText asked;
    if (state.pin.empty()) {
      PinRequest request;
      request.description = "Enter " + named + " (serial " + token.serial + ") to use its certificate.";
      request.prompt = "PIN:";
      if (info.flags & CKF_USER_PIN_FINAL_TRY) {
        request.error = "One more wrong PIN locks the USB key.";
      } else if (info.flags & CKF_USER_PIN_COUNT_LOW) {
        request.error = "A wrong PIN was entered before.";
      }
      asked = pinEntry.Ask(request);
    }
    const SecretText& pin = state.pin.empty() ? asked : state.pin;
    rv = functions_->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(pin.data())),
                             pin.size());
    if ((rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN) && !asked.empty()) state.pin = std::move(asked);
  }
  if (rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN) return;

  // A refused PIN is never tried again on our own: each try counts towards
  // the token's lock.
  state.pin.Clear();
  if (rv == CKR_PIN_INCORRECT) {
    std::string text = "wrong PIN for the USB key \"" + token.label + "\"";
    if (functions_->C_GetTokenInfo(token.slot, &info) == CKR_OK) {
      if (info.flags & CKF_USER_PIN_LOCKED) {
        text += "; the PIN is now locked";
      } else if (info.flags & CKF_USER_PIN_FINAL_TRY) {
        text += "; one more wrong PIN locks it";
      }
    }
    throw Failure(text);
  }
  if (rv == CKR_PIN_LOCKED) throw Failure(named + " is locked");
  throw Failure(DescribeResult("the USB key \"" + token.label + "\" refused the login", rv));
}

bool Pkcs11Module::HasSession(const Token& token) {
  auto lock = Lock();
  const auto found = tokens_.find(Key(token));
  if (found == tokens_.end() || found->second.session == CK_INVALID_HANDLE) return false;
  CK_SESSION_INFO info{};
  return functions_->C_GetSessionInfo(found->second.session, &info) == CKR_OK && info.slotID == token.slot;
}

CK_OBJECT_HANDLE Pkcs11Module::PrivateKey(const Token& token, const std::vector<unsigned char>& id) {
  auto lock = Lock();
  const CK_SESSION_HANDLE session = Session(token);
  TokenState& state = tokens_[Key(token)];
  if (const auto known = state.privateKeys.find(id); known != state.privateKeys.end()) return known->second;
  const CK_OBJECT_CLASS privateKey = CKO_PRIVATE_KEY;
  const auto keys = TokenObjects(functions_, session).Find({Attr(CKA_CLASS, privateKey), AttrBytes(CKA_ID, id)});
  if (keys.empty()) return CK_INVALID_HANDLE;
  state.privateKeys[id] = keys.front();
  return keys.front();
}

void Pkcs11Module::ForgetKeys(const Token& token) {
  auto lock = Lock();
  const auto found = tokens_.find(Key(token));
  if (found != tokens_.end()) found->second.privateKeys.clear();
}

bool Pkcs11Module::ForgetPinsLocked(const std::string& tokenLabel) {
  bool used = false;
  for (auto& [key, state] : tokens_) {
    const std::string label = key.substr(key.find('\n', key.find('\n') + 1) + 1);
    if (!tokenLabel.empty() && label != tokenLabel) continue;
    used = true;
    state.pin.Clear();
    if (state.session != CK_INVALID_HANDLE) functions_->C_Logout(state.session);
  }
  return used;
}

}  // namespace isign
