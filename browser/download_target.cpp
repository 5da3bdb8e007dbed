#include "browser/download_target.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cwctype>

#include "core/config_info.h"
#include "core/logger.h"
#include "core/paths.h"
#include "win32/code_page.h"

namespace {

constexpr wchar_t kBuiltInOpenTypes[] = L"pdf|ofd|doc|docx|xls|xlsx|txt|jpg|png";
// The width of the record's field, its terminating NUL included.
constexpr std::size_t kRecordWidth = 512;

std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
  return text;
}

bool EndsWith(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool Exists(const std::wstring& path) {
  struct stat st {};
  return lstat(win32::NativePath(path).c_str(), &st) == 0;
}

// The extension's dot, or npos for none (a leading dot starts a hidden
// name, not an extension).
std::size_t ExtensionDot(const std::wstring& name) {
  const std::size_t dot = name.rfind(L'.');
  return dot == 0 || dot == std::wstring::npos ? std::wstring::npos : dot;
}

}  // namespace

std::wstring GetDocumentsFolder() {
  std::string folder;
  if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) folder = documents;
  if (folder.empty()) {
    const char* home = g_get_home_dir();
    if (!home || !*home) return L"";
    folder = std::string(home) + "/Documents";
  }
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return L"";
  std::wstring wide = win32::Utf8ToWideLossy(folder);
  if (wide.back() != L'/') wide += L'/';
  return wide;
}

bool IsClientFileName(const std::wstring& name) {
  // The offline package's archives too: a download must not pass for one.
  return IsClientDataFileName(name) || EndsWith(Lower(name), L".7z");
}

std::wstring FreePreviewName(const std::wstring& folder, const std::wstring& suggested) {
  std::wstring name = suggested;
  const std::size_t slash = name.find_last_of(L"/\\");
  if (slash != std::wstring::npos) name = name.substr(slash + 1);
  std::erase(name, L'\0');
  // The record separates names with "|".
  std::replace(name.begin(), name.end(), L'|', L'_');
  if (!IsPlainFileName(name)) name = L"download";
  if (!IsClientFileName(name) && !Exists(folder + name)) return name;
  const std::size_t dot = ExtensionDot(name);
  const std::wstring stem = dot == std::wstring::npos ? name : name.substr(0, dot);
  const std::wstring extension = dot == std::wstring::npos ? L"" : name.substr(dot);
  for (int n = 1;; ++n) {
    const std::wstring number = L" (" + std::to_wstring(n) + L")";
    std::wstring candidate = stem + number + extension;
    // A type the client keeps for itself (logs, the dump) stays one with
    // the number before its extension: the number goes after it instead.
    if (IsClientFileName(candidate)) candidate = name + number;
    if (!IsClientFileName(candidate) && !Exists(folder + candidate)) return candidate;
  }
}

bool RecordPreviewFile(const std::wstring& iniPath, const std::wstring& name) {
  CConfigInfo settings(iniPath);
  settings.Load();
  const std::wstring list = settings.GetText(ConfigKey::PreViewFileNames);
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t bar = list.find(L'|', start);
    if (bar == std::wstring::npos) bar = list.size();
    if (list.compare(start, bar - start, name) == 0) return true;
    start = bar + 1;
  }
  const std::wstring recorded = list + L"|" + name;
  // A cut record would name a file that is not ours, and lose the name.
  if (settings.WasCut(ConfigKey::PreViewFileNames) || recorded.size() > kRecordWidth - 1) {
    WriteLog(L"RecordPreviewFile", L"the record is full; not recorded: " + name);
    return false;
  }
  settings.SetText(ConfigKey::PreViewFileNames, recorded);
  return settings.SaveKey(ConfigKey::PreViewFileNames) == 1;
}

bool PreviewOpensType(const std::wstring& name, const std::wstring& types) {
  const std::size_t dot = ExtensionDot(name);
  if (dot == std::wstring::npos) return false;
  const std::wstring extension = Lower(name.substr(dot + 1));
  const std::wstring list = Lower(types.empty() ? std::wstring(kBuiltInOpenTypes) : types);
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t bar = list.find(L'|', start);
    if (bar == std::wstring::npos) bar = list.size();
    std::wstring type = list.substr(start, bar - start);
    if (!type.empty() && type.front() == L'.') type.erase(0, 1);
    if (!type.empty() && type == extension) return true;
    start = bar + 1;
  }
  return false;
}
