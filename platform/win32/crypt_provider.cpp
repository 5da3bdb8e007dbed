/*
 * Keeps two tables under one mutex: named providers, each a callback that forgets its cached PIN,
 * and open contexts, each mapping a handle to a provider name. A context can be acquired only for
 * a registered name. Setting the PIN looks that name up again, so it fails once the provider has
 * been unregistered.
 */
#include "win32/crypt_provider.h"

#include <map>
#include <mutex>

namespace win32 {
namespace {

std::mutex g_mutex;
std::map<std::string, std::function<bool()>> g_providers;
std::map<HCRYPTPROV, std::string> g_contexts;
HCRYPTPROV g_nextContext = 1;

}  // namespace

void RegisterCryptProvider(const std::string& name, std::function<bool()> forgetPin) {
  std::lock_guard lock(g_mutex);
  g_providers[name] = std::move(forgetPin);
}

void UnregisterCryptProvider(const std::string& name) {
  std::lock_guard lock(g_mutex);
  g_providers.erase(name);
}

BOOL CryptAcquireContextW(HCRYPTPROV& provider, const std::string& name, DWORD& error) {
  std::lock_guard lock(g_mutex);
  if (g_providers.find(name) == g_providers.end()) {
    error = NTE_KEYSET_NOT_DEF;
    return 0;
  }
  // Handles count up from 1, and releasing one does not return it for reuse.
  provider = g_nextContext++;
  g_contexts[provider] = name;
  return 1;
}

BOOL CryptSetProvParam(HCRYPTPROV provider, DWORD param, const void* value, DWORD& error) {
  std::function<bool()> forgetPin;
  {
    std::lock_guard lock(g_mutex);
    const auto context = g_contexts.find(provider);
    const auto it = context == g_contexts.end() ? g_providers.end() : g_providers.find(context->second);
    if (it == g_providers.end() || param != PP_SIGNATURE_PIN || value != nullptr) {
      error = NTE_BAD_TYPE;
      return 0;
    }
    // Copied so that the callback still exists if an unregister runs after the lock is dropped.
    forgetPin = it->second;
  }
  // Called without the lock: a provider may take its own locks.
  if (!forgetPin()) {
    error = NTE_FAIL;
    return 0;
  }
  return 1;
}

BOOL CryptReleaseContext(HCRYPTPROV provider) {
  std::lock_guard lock(g_mutex);
  return g_contexts.erase(provider) > 0 ? 1 : 0;
}

}  // namespace win32
