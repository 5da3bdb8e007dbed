// Puts the shipped settings into the Set.ini beside the executable:
//
//   install_shipped_settings <defaults.ini> <Set.ini>
//
// Without a Set.ini, the defaults file becomes it as it stands. Otherwise
// each key of the defaults that the Set.ini lacks or holds empty is added,
// and every key it holds keeps its value, so a deployment's own settings
// (its servers, its own HMAC key) survive every build. Values are never
// printed: some of them are secrets.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "win32/code_page.h"
#include "win32/profile.h"

namespace {

std::string Trim(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// Adds the defaults' keys that `target` lacks; false when a write failed.
bool AddMissingKeys(const std::string& defaults, const std::wstring& target) {
  std::istringstream lines(defaults);
  std::string line;
  std::wstring section;
  bool ok = true;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      section = win32::Utf8ToWideLossy(Trim(line.substr(1, line.find(']') - 1)));
      continue;
    }
    const auto eq = line.find('=');
    if (section.empty() || eq == std::string::npos) continue;
    const std::wstring key = win32::Utf8ToWideLossy(Trim(line.substr(0, eq)));
    const std::wstring value = win32::Utf8ToWideLossy(Trim(line.substr(eq + 1)));
    if (!win32::GetPrivateProfileStringW(section, key, L"", 2, target).empty()) continue;
    if (!win32::WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), target)) {
      std::fprintf(stderr, "install_shipped_settings: cannot write [%s] %s\n", win32::WideToUtf8(section).c_str(),
                   win32::WideToUtf8(key).c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: install_shipped_settings <defaults.ini> <Set.ini>\n");
    return 2;
  }
  const std::filesystem::path defaultsPath = argv[1];
  const std::filesystem::path targetPath = argv[2];
  std::ifstream in(defaultsPath, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "install_shipped_settings: cannot read %s\n", argv[1]);
    return 1;
  }
  std::error_code error;
  if (!std::filesystem::exists(targetPath, error)) {
    if (!std::filesystem::copy_file(defaultsPath, targetPath, error)) {
      std::fprintf(stderr, "install_shipped_settings: cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  std::ostringstream defaults;
  defaults << in.rdbuf();
  return AddMissingKeys(defaults.str(), win32::Utf8ToWideLossy(targetPath.string())) ? 0 : 1;
}
