#pragma once
// The input-protection library's object for keys and options without a
// field: a page sets the server's public keys and an anti-replay factor on an
// instance named by its id and asks for the machine's fingermark (MFM),
// sealed for the server (see iprotect/keyed_instance.h). Texts are
// NUL-terminated UTF-8; a returned text belongs to the library until it goes
// back through FreeMemory; an error pair is a code and a pointer to the
// caller's zero-filled buffer of iprotect::kMessageBufferSize bytes.
#include <map>
#include <mutex>
#include <string>

#include "iprotect/keyed_instance.h"

class CiUtilWrap {
 public:
  CiUtilWrap() = default;
  CiUtilWrap(const CiUtilWrap&) = delete;
  CiUtilWrap& operator=(const CiUtilWrap&) = delete;

  // The fingerprint GetMFM seals; the library cannot compute it itself.
  void SetMachineFingerprint(std::string fingerprint);

  // A fresh instance for `id`, replacing one made before.
  void InitInstance(const char* id);
  // Ignored for an unknown id.
  void SetProperty(const char* id, const char* key, const char* value);
  bool SetPublicKey(const char* id, int index, const char* type, const char* value, const char* hmac, int& errorCode,
                    char** errorMessage);
  // The sealed fingermark; null with the error pair set on failure.
  char* GetMFM(const char* id, int& errorCode, char** errorMessage);
  void FreeMemory(void* pointer);

 private:
  std::mutex m_mutex;
  std::string m_fingerprint;
  std::map<std::string, iprotect::KeyedInstance, std::less<>> m_instances;
};
