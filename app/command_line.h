#pragma once
// The scan of the process's arguments at start-up.
#include <string>
#include <vector>

struct CommandLineScan {
  // A browser sub-process marker ("--type=") was seen: no single-instance rule.
  bool subProcess = false;
  // The protocol-launch argument ("..._OrgId=..."), or empty.
  std::wstring orgIdArgument;
};

// Visits the arguments in order, the program path included, and stops at the
// first that contains "_OrgId=", contains "--type=" or equals "/R" or "/E".
CommandLineScan ScanCommandLine(const std::vector<std::wstring>& args);

// The protocol-launch argument as it may be stored: up to its first CR or LF,
// at most 255 characters.
std::wstring CutOrgIdArgument(const std::wstring& argument);

// Stores the cut argument as the per-user "URL_Protocol_Info", writing only
// that key. False when the write failed.
bool SaveOrgIdArgument(const std::wstring& argument);
