#include "core/language_table.h"

#include "core/config_info.h"
#include "core/key_value_text.h"
#include "dui/ui_text.h"
#include "win32/code_page.h"
#include "win32/resource.h"

CLanguageTable* g_pLanguageTable = nullptr;

namespace {

int ResourceIdOf(int language) {
  switch (language) {
    case CLanguageTable::TraditionalChinese:
      return 137;
    case CLanguageTable::English:
      return 135;
    default:
      return 136;  // simplified Chinese, also for unknown numbers
  }
}

// The skins' "%[KEY]" texts read from the process's table.
std::wstring SkinText(const std::wstring& key) { return g_pLanguageTable ? g_pLanguageTable->GetString(key) : L""; }

}  // namespace

std::wstring LoadLangResource(int resourceId) {
  const auto bytes = win32::FindResource(resourceId, L"LANG");
  if (!bytes || bytes->size() <= 2) return L"";
  // The byte-order mark is skipped without being looked at: the build only
  // embeds UTF-16LE tables.
  return win32::Utf16LeToWide(bytes->subspan(2));
}

CLanguageTable::CLanguageTable() {
  dui::SetTextLookup(&SkinText);
  g_userConfig->Load();
  int language = g_userConfig->GetNumber(ConfigKey::Language);
  if (language == -1) language = SimplifiedChinese;
  SetLanguage(language);
}

CLanguageTable::~CLanguageTable() = default;

std::wstring CLanguageTable::GetString(const std::wstring& key) {
  std::lock_guard lock(m_mutex);
  std::wstring text = m_table[key];
  if (!text.empty()) return text;
  LoadLocked(m_language);
  return m_table[key];
}

void CLanguageTable::SetLanguage(int language) {
  {
    std::lock_guard lock(m_mutex);
    m_language = language;
    m_table.clear();
  }
  SaveLanguage();
}

void CLanguageTable::SaveLanguage() {
  const int language = GetLanguage();
  // Only the language key is written: a copy of the other per-user keys held
  // by this process may be stale and must not overwrite newer values.
  g_userConfig->SetNumber(ConfigKey::Language, language);
  g_userConfig->SaveKey(ConfigKey::Language);
}

void CLanguageTable::Load(int language) {
  std::lock_guard lock(m_mutex);
  LoadLocked(language);
}

int CLanguageTable::GetLanguage() const {
  std::lock_guard lock(m_mutex);
  return m_language;
}

void CLanguageTable::LoadLocked(int language) {
  m_language = language;
  CKeyValueText text(LoadLangResource(ResourceIdOf(language)));
  text.SplitLines();
  text.ParsePairs();
  m_table = text.Pairs();
}
