#pragma once
// Starting other programs: a program with its arguments, a web address in
// the desktop's browser, a USB-key vendor's tool.
#include <string>
#include <vector>

#include "win32/scalar_types.h"

// Starts file with the arguments (each one argument, never parsed by a
// shell), with the verb ("runas": elevated; null or "open": the default
// action). When it started and closeMainWindow is true, the framework's main
// window is sent WM_CLOSE. TRUE when it started.
win32::BOOL RunProgram(const std::wstring& file, const std::vector<std::wstring>& args, bool closeMainWindow,
                       const wchar_t* verb = nullptr);
// Opens an absolute http(s) URL in the desktop's browser. Anything else is
// refused and logged. TRUE when the browser was started.
win32::BOOL OpenUrlInIE(const std::wstring& url);
win32::BOOL ShellOpenFile(const std::wstring& url);
// Starts exeName from the folder of the uninstaller named by the
// "UninstallString" value of HKLM uninstallKey. Nothing happens when the value
// is missing or exeName is not a plain file name.
void RunUkeyVendorTool(const std::wstring& uninstallKey, const std::wstring& exeName,
                       const std::vector<std::wstring>& args);

// True for an absolute http:// or https:// URL without blanks or control
// characters.
bool IsWebUrl(const std::wstring& text);
