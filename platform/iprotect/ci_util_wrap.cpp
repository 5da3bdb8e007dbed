/*
 * Holds named KeyedInstances and a single machine fingerprint under one mutex. A page makes an
 * instance, sets its options and public keys, and then GetMFM seals the stored fingerprint with
 * that instance's key. Failures reach the caller through Report, and successful texts through
 * CopyOut.
 */
#include "iprotect/ci_util_wrap.h"

#include "iprotect/library_memory.h"

using iprotect::Failure;

namespace {

// A null text is read as the empty one, so a null id names the instance "".
std::string_view Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

void CiUtilWrap::SetMachineFingerprint(std::string fingerprint) {
  std::lock_guard lock(m_mutex);
  m_fingerprint = std::move(fingerprint);
}

// Replacing an instance drops its earlier properties and keys.
void CiUtilWrap::InitInstance(const char* id) {
  std::lock_guard lock(m_mutex);
  m_instances.insert_or_assign(std::string(Text(id)), iprotect::KeyedInstance());
}

void CiUtilWrap::SetProperty(const char* id, const char* key, const char* value) {
  std::lock_guard lock(m_mutex);
  if (const auto found = m_instances.find(Text(id)); found != m_instances.end()) {
    found->second.SetProperty(Text(key), Text(value));
  }
}

bool CiUtilWrap::SetPublicKey(const char* id, int index, const char* type, const char* value, const char* hmac,
                              int& errorCode, char** errorMessage) {
  std::lock_guard lock(m_mutex);
  const auto found = m_instances.find(Text(id));
  const std::optional<Failure> failure = found == m_instances.end()
                                             ? Failure{iprotect::kParameterInvalid, "unknown instance"}
                                             : found->second.SetPublicKey(index, Text(type), Text(value), Text(hmac));
  if (failure) iprotect::Report(*failure, errorCode, errorMessage);
  return !failure;
}

// The checks run in order: the instance exists, its fingermark-type is "type_0" (the default when
// unset), and a fingerprint was given. Seal then checks the algorithm, the key and the anti-replay
// factor. The error pair is written only on failure.
char* CiUtilWrap::GetMFM(const char* id, int& errorCode, char** errorMessage) {
  std::lock_guard lock(m_mutex);
  const auto found = m_instances.find(Text(id));
  std::optional<Failure> failure;
  std::string sealed;
  if (found == m_instances.end()) {
    failure = Failure{iprotect::kParameterInvalid, "unknown instance"};
  } else if (found->second.Property("fingermark-type") != "type_0") {
    failure = Failure{iprotect::kNotImplemented, "unknown fingermark type"};
  } else if (m_fingerprint.empty()) {
    failure = Failure{iprotect::kEncryptFailed, "machine fingerprint unavailable"};
  } else {
    failure = found->second.Seal(m_fingerprint, sealed);
  }
  if (failure) {
    iprotect::Report(*failure, errorCode, errorMessage);
    return nullptr;
  }
  return iprotect::CopyOut(sealed);
}

void CiUtilWrap::FreeMemory(void* pointer) { iprotect::FreeOut(pointer); }
