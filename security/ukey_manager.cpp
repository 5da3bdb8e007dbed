/*
 * Starts a USB-key vendor's management tool: the upper-cased key type picks the uninstall key,
 * tool name and optional argument from the USB-key table, and RunUkeyVendorTool launches them.
 */
#include "security/ukey_manager.h"

#include <cwctype>
#include <vector>

#include "core/logger.h"
#include "core/program_start.h"
#include "security/ukey_table.h"

bool OpenUkeyManager(CUkeyTable& table, const std::wstring& type) {
  std::wstring upper = type;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  const std::wstring uninstallKey = table.GetUkeyValue(L"REG_PATH_" + upper);
  const std::wstring exeName = table.GetUkeyValue(L"EXE_NAME_" + upper);
  const std::wstring parameter = table.GetUkeyValue(L"PARAM_" + upper);
  if (uninstallKey.empty() || exeName.empty()) {
    WriteLog(L"CBrowserWnd::OpenUkeyMgr", L"no tool for the USB-key type " + upper);
    return false;
  }
  // An empty PARAM_ entry gives no argument at all, not one empty argument.
  RunUkeyVendorTool(uninstallKey, exeName,
                    parameter.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{parameter});
  return true;
}
