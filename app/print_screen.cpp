/*
 * Installs and removes a low-level keyboard hook that swallows PrintScreen key-downs. The hook
 * procedure reaches the next hook through the global handle, so installing sets the global right
 * after the hook is made, and removing clears it before the hook goes.
 */
#include "app/print_screen.h"

#include "core/logger.h"
#include "win32/message_codes.h"

win32::HHOOK g_hAntiPrintScreenHook = nullptr;

namespace {
constexpr win32::DWORD kVkSnapshot = 0x2C;
}  // namespace

win32::LRESULT BlockPrintScreenHookProc(int code, win32::WPARAM wParam, win32::LPARAM lParam) {
  if (code == win32::HC_ACTION && (wParam == win32::WM_KEYDOWN || wParam == win32::WM_SYSKEYDOWN) && lParam &&
      reinterpret_cast<const win32::KBDLLHOOKSTRUCT*>(lParam)->vkCode == kVkSnapshot) {
    // Only PrintScreen's key-down events are swallowed; its key-ups and every other key pass on.
    return 1;
  }
  if (g_hAntiPrintScreenHook) return win32::CallNextHookEx(g_hAntiPrintScreenHook, code, wParam, lParam);
  return 1;  // being installed or removed
}

int UnhookAntiPrintScreen(win32::HHOOK* hook) {
  if (!hook || !*hook) return 0;
  g_hAntiPrintScreenHook = nullptr;
  const int result = win32::UnhookWindowsHookEx(*hook);
  *hook = nullptr;
  return result;
}

JsCallResult SetAntiPrintScreen(win32::HHOOK* hook, const std::string& flag) {
  if (flag != "TRUE") {
    UnhookAntiPrintScreen(hook);
    return JsCallResult::Success("成功");
  }
  // A second "TRUE" keeps the hook already in place instead of adding another one.
  if (!*hook) *hook = win32::SetWindowsHookExW(win32::WH_KEYBOARD_LL, BlockPrintScreenHookProc, nullptr, 0);
  g_hAntiPrintScreenHook = *hook;
  if (!*hook) {
    WriteLog(L"CBrowserWnd::AntiPrintScreen", L"the PrintScreen key is held by another program: not blocked");
    return JsCallResult::Failure(js_error::kLibraryCallFailed, "AntiPrintScreen failed");
  }
  return JsCallResult::Success("成功");
}
