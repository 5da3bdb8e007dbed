/*
 * Routes window requests, the main-window lookup and error boxes to the hooks that start-up
 * installs. A hook left null falls back to a log line, or a null window.
 */
#include "core/utility_hooks.h"

#include "core/logger.h"

UtilityHooks& GetUtilityHooks() {
  // One instance, built on the first call, whatever the order of static initialisation.
  static UtilityHooks hooks;
  return hooks;
}

void AskWindow(MainWindowHandle window, WindowRequest request, const wchar_t* tag) {
  if (GetUtilityHooks().request != nullptr) {
    GetUtilityHooks().request(window, request);
    return;
  }
  // The log text follows which request went unanswered.
  WriteLog(tag, request == WindowRequest::Close ? L"no window layer: the window is not closed"
                                                : L"no window layer: the program is not closed");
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
