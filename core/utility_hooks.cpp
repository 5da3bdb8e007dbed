#include "core/utility_hooks.h"

#include "core/logger.h"
#include "win32/format.h"

UtilityHooks& GetUtilityHooks() {
  static UtilityHooks hooks;
  return hooks;
}

void SendToWindow(MainWindowHandle window, unsigned message, const wchar_t* tag) {
  if (GetUtilityHooks().sendMessage != nullptr) {
    GetUtilityHooks().sendMessage(window, message);
    return;
  }
  WriteLog(tag, win32::FormatW(L"no window layer: message 0x%X not sent", message));
}

MainWindowHandle FrameworkMainWindow() {
  return GetUtilityHooks().frameworkMainWindow != nullptr ? GetUtilityHooks().frameworkMainWindow() : nullptr;
}

void ShowErrorBox(const std::wstring& text, const std::wstring& caption) {
  if (GetUtilityHooks().showErrorBox != nullptr) {
    GetUtilityHooks().showErrorBox(text, caption);
    return;
  }
  WriteLog(L"ShowErrorBox", caption + L": " + text);
}
