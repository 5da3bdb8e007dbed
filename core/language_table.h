#pragma once
// The program's own texts by IDL_ key in simplified Chinese, traditional
// Chinese or English, read from the LANG resources. The chosen language is
// kept in the per-user Set.ini.
//
// Lookups may come from any thread while the UI thread switches the language:
// every member works under one lock, and a lookup returns a copy.
#include <map>
#include <mutex>
#include <string>

class CLanguageTable {
 public:
  enum Language { SimplifiedChinese = 0, TraditionalChinese = 1, English = 2 };

  // Takes the language of the per-user Set.ini (absent: simplified Chinese)
  // and saves it back. Skins' "%[KEY]" texts read from g_pLanguageTable from
  // then on.
  CLanguageTable();
  ~CLanguageTable();
  CLanguageTable(const CLanguageTable&) = delete;
  CLanguageTable& operator=(const CLanguageTable&) = delete;

  // The text of key in the current language; "" when the language has none.
  // A key without a text rebuilds the table from the resource once per call.
  std::wstring GetString(const std::wstring& key);
  // Selects a language (the table is refilled at the next lookup) and saves it.
  void SetLanguage(int language);
  // Writes the current language, and only it, into the per-user Set.ini.
  void SaveLanguage();
  // Reads the resource of language into the table.
  void Load(int language);

  int GetLanguage() const;

 private:
  void LoadLocked(int language);

  mutable std::mutex m_mutex;
  int m_language = SimplifiedChinese;
  std::map<std::wstring, std::wstring> m_table;
};

// The process's table; built by start-up, deleted by its shutdown.
extern CLanguageTable* g_pLanguageTable;

// The text of a LANG resource (UTF-16LE after a 2-byte byte-order mark); ""
// when it is missing or empty.
std::wstring LoadLangResource(int resourceId);
