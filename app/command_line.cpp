#include "app/command_line.h"

#include "core/config_info.h"

namespace {

// The field holds 256 wide characters with its terminator.
constexpr std::size_t kOrgIdChars = 255;

}  // namespace

CommandLineScan ScanCommandLine(const std::vector<std::wstring>& args) {
  CommandLineScan scan;
  for (const std::wstring& arg : args) {
    if (arg.find(L"_OrgId=") != std::wstring::npos) {
      scan.orgIdArgument = arg;
      break;
    }
    if (arg.find(L"--type=") != std::wstring::npos) {
      scan.subProcess = true;
      break;
    }
    if (arg == L"/R" || arg == L"/E") break;
  }
  return scan;
}

std::wstring CutOrgIdArgument(const std::wstring& argument) {
  // A line break would start a new line of the settings file: a key of the
  // caller's choosing.
  std::wstring cut = argument.substr(0, argument.find_first_of(L"\r\n"));
  if (cut.size() > kOrgIdChars) cut.resize(kOrgIdChars);
  return cut;
}

bool SaveOrgIdArgument(const std::wstring& argument) {
  g_userConfig->SetText(ConfigKey::UrlProtocolInfo, CutOrgIdArgument(argument));
  return g_userConfig->SaveKey(ConfigKey::UrlProtocolInfo) != 0;
}
