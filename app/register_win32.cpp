/*
 * Reads the logging switch from one machine-wide registry key. Open stores the path only when the
 * key exists, and the query uses that path, failing while it is empty.
 */
#include "app/register_win32.h"

#include "win32/registry.h"

namespace {

constexpr wchar_t kKeyPath[] = L"SOFTWARE\\TORV\\Ridor";
// The value's byte limit of 260 in wide characters, terminator included.
constexpr win32::DWORD kValueChars = 260 / sizeof(char16_t);

}  // namespace

CRegisterWIN32::~CRegisterWIN32() { Close(); }

bool CRegisterWIN32::Open() {
  Close();
  if (!win32::RegHklmKeyExists(kKeyPath)) return false;
  m_keyPath = kKeyPath;
  return true;
}

bool CRegisterWIN32::QueryEnableLog(std::wstring& value) {
  if (m_keyPath.empty()) return false;
  std::wstring text;
  // A non-zero status leaves `value` as it was.
  if (win32::RegQueryHklmString(m_keyPath, L"EnableLog", kValueChars, text) != 0) return false;
  value = text;
  return true;
}

void CRegisterWIN32::Close() { m_keyPath.clear(); }
