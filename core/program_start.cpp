/*
 * Starts other programs through the shell: both URL openers check the text with IsWebUrl first,
 * RunProgram asks the framework's main window to close only after a successful start, and the
 * vendor tool is started from the folder of the uninstaller named in the registry.
 */
#include "core/program_start.h"

#include "core/logger.h"
#include "core/paths.h"
#include "core/registry_values.h"
#include "core/string_convert.h"
#include "core/utility.h"
#include "core/utility_hooks.h"
#include "win32/child_process.h"
#include "win32/registry.h"

namespace {

win32::BOOL OpenWebUrl(const std::wstring& url, const wchar_t* tag) {
  if (!IsWebUrl(url)) {
    WriteLog(tag, L"refused: not an absolute http(s) URL");
    return 0;
  }
  return win32::ShellExecuteExW(L"open", url, {});
}

}  // namespace

bool IsWebUrl(const std::wstring& text) {
  const std::size_t rest = StartsWithNoCase(text, L"https://") ? 8 : StartsWithNoCase(text, L"http://") ? 7 : 0;
  if (rest == 0 || text.size() == rest || text[rest] == L'/') return false;
  for (wchar_t c : text) {
    if (c <= L' ' || c == 0x7F) return false;
  }
  return true;
}

win32::BOOL RunProgram(const std::wstring& file, const std::vector<std::wstring>& args, bool closeMainWindow,
                       const wchar_t* verb) {
  if (!win32::ShellExecuteExW(verb, file, args)) return 0;
  if (closeMainWindow) {
    if (MainWindowHandle window = FrameworkMainWindow()) AskWindow(window, WindowRequest::Close, L"RunProgram");
  }
  return 1;
}

win32::BOOL OpenUrlInIE(const std::wstring& url) { return OpenWebUrl(url, L"OpenUrlInIE"); }

win32::BOOL ShellOpenFile(const std::wstring& url) { return OpenWebUrl(url, L"ShellOpenFile"); }

void RunUkeyVendorTool(const std::wstring& uninstallKey, const std::wstring& exeName,
                       const std::vector<std::wstring>& args) {
  std::wstring uninstaller;
  if (!IsPlainFileName(exeName) ||
      win32::RegQueryHklmString(uninstallKey, L"UninstallString", 260 / sizeof(char16_t), uninstaller) != 0) {
    return;
  }
  if (uninstaller.size() > 1 && uninstaller.front() == L'"' && uninstaller.find(L'"', 1) != std::wstring::npos) {
    uninstaller = uninstaller.substr(1, uninstaller.size() - 2);
  }
  const std::size_t slash = uninstaller.find_last_of(L"/\\");
  // The folder keeps its trailing separator; a value without any separator gives an empty folder
  // and exeName alone.
  const std::wstring folder = slash == std::wstring::npos ? L"" : uninstaller.substr(0, slash + 1);
  RunProgram(folder + exeName, args, false);
}
