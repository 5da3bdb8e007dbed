#include "iprotect/ci_protect_wrap.h"

#include <algorithm>

#include "iprotect/library_memory.h"

using iprotect::Failure;
using iprotect::ProtectedField;

namespace {

std::string_view Text(const char* text) { return text != nullptr ? text : ""; }

void CopyToBuffer(std::string_view text, char** buffer) {
  if (buffer == nullptr || *buffer == nullptr) return;
  const std::size_t n = std::min(text.size(), iprotect::kMessageBufferSize - 1);
  std::copy_n(text.data(), n, *buffer);
  (*buffer)[n] = '\0';
}

}  // namespace

CiProtectWrap::~CiProtectWrap() {
  std::lock_guard lock(m_mutex);
  m_closing = true;
  m_changed.notify_all();
}

ProtectedField* CiProtectWrap::Find(const char* id) {
  const auto found = m_fields.find(Text(id));
  return found != m_fields.end() ? found->second.get() : nullptr;
}

void CiProtectWrap::Changed() { m_changed.notify_all(); }

void CiProtectWrap::InitInstance(const char* id) {
  std::lock_guard lock(m_mutex);
  m_fields.insert_or_assign(std::string(Text(id)), std::make_unique<ProtectedField>());
  Changed();
}

void CiProtectWrap::UnInstance(const char* id) {
  std::lock_guard lock(m_mutex);
  const auto found = m_fields.find(Text(id));
  if (found == m_fields.end()) return;
  m_fields.erase(found);
  if (m_focused && m_focusId == Text(id)) m_focused = false;
  Changed();
}

void CiProtectWrap::SetProperty(const char* id, const char* key, const char* value) {
  std::lock_guard lock(m_mutex);
  if (ProtectedField* field = Find(id)) field->Options().SetProperty(Text(key), Text(value));
}

void CiProtectWrap::Clear(const char* id) {
  std::lock_guard lock(m_mutex);
  if (ProtectedField* field = Find(id)) {
    field->Clear();
    Changed();
  }
}

void CiProtectWrap::SetFocus(const char* id) {
  std::lock_guard lock(m_mutex);
  if (Find(id) == nullptr) return;
  m_focusId = Text(id);
  m_focused = true;
  Changed();
}

void CiProtectWrap::KillFocus(const char* id) {
  std::lock_guard lock(m_mutex);
  if (m_focused && m_focusId == Text(id)) m_focused = false;
  Changed();
}

int CiProtectWrap::Verify(const char* id) {
  std::lock_guard lock(m_mutex);
  ProtectedField* field = Find(id);
  return field != nullptr ? field->Verify() : iprotect::kParameterInvalid;
}

int CiProtectWrap::GetLength(const char* id) {
  std::lock_guard lock(m_mutex);
  ProtectedField* field = Find(id);
  return field != nullptr ? field->Length() : 0;
}

char* CiProtectWrap::GetDegree(const char* id) {
  std::lock_guard lock(m_mutex);
  ProtectedField* field = Find(id);
  return field != nullptr ? iprotect::CopyOut(field->Degree()) : nullptr;
}

char* CiProtectWrap::getMeasureValue(const char* id) {
  std::lock_guard lock(m_mutex);
  ProtectedField* field = Find(id);
  return field != nullptr ? iprotect::CopyOut(field->MeasureValue()) : nullptr;
}

char* CiProtectWrap::getValue(const char* id, int& errorCode, char** errorMessage) {
  std::lock_guard lock(m_mutex);
  ProtectedField* field = Find(id);
  std::string sealed;
  const std::optional<Failure> failure =
      field == nullptr ? Failure{iprotect::kParameterInvalid, "unknown field"}
                       : field->SealedValue(sealed);
  if (failure) {
    iprotect::Report(*failure, errorCode, errorMessage);
    return nullptr;
  }
  return iprotect::CopyOut(sealed);
}

bool CiProtectWrap::Poll(const char* id, int lastLength, const char* lastDegree, int& length,
                         char** degree) {
  std::unique_lock lock(m_mutex);
  const std::string polled(Text(id));
  const auto deadline = std::chrono::steady_clock::now() + m_pollTimeout;
  for (;;) {
    const auto found = m_fields.find(polled);
    if (m_closing || found == m_fields.end() || !m_focused || m_focusId != polled) return false;
    const ProtectedField& field = *found->second;
    const std::string currentDegree = field.Degree();
    const bool timedOut = std::chrono::steady_clock::now() >= deadline;
    if (timedOut || field.Length() != lastLength || currentDegree != Text(lastDegree)) {
      length = field.Length();
      CopyToBuffer(currentDegree, degree);
      return true;
    }
    m_changed.wait_until(lock, deadline);
  }
}

bool CiProtectWrap::SetPublicKey(const char* id, int index, const char* type, const char* value,
                                 const char* hmac, int& errorCode, char** errorMessage) {
  std::lock_guard lock(m_mutex);
  ProtectedField* field = Find(id);
  const std::optional<Failure> failure =
      field == nullptr ? Failure{iprotect::kParameterInvalid, "unknown field"}
                       : field->Options().SetPublicKey(index, Text(type), Text(value), Text(hmac));
  if (failure) iprotect::Report(*failure, errorCode, errorMessage);
  return !failure;
}

_SOFT_KEYBOARD* CiProtectWrap::CreatePngSoftKeyboard(const char*, const char*) { return nullptr; }

bool CiProtectWrap::SetPngSoftKeyboardPosition(const char*, int, const char*, int, int,
                                               int& errorCode, char** errorMessage) {
  iprotect::Report(Failure{iprotect::kNotImplemented, "soft keyboard not available"}, errorCode,
         errorMessage);
  return false;
}

void CiProtectWrap::FreeMemory(void* pointer) { iprotect::FreeOut(pointer); }

bool CiProtectWrap::InputCharacter(char32_t c) {
  std::lock_guard lock(m_mutex);
  ProtectedField* field = m_focused ? Find(m_focusId.c_str()) : nullptr;
  if (field == nullptr || !field->Append(c)) return false;
  Changed();
  return true;
}

bool CiProtectWrap::EraseCharacter() {
  std::lock_guard lock(m_mutex);
  ProtectedField* field = m_focused ? Find(m_focusId.c_str()) : nullptr;
  if (field == nullptr || !field->EraseLast()) return false;
  Changed();
  return true;
}

void CiProtectWrap::SetPollTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard lock(m_mutex);
  m_pollTimeout = timeout;
}
