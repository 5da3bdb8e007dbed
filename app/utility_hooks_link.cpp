/*
 * Fills the core utility hooks with functions tied to the main window. Requests become messages
 * sent to it, the main-window query returns the stored handle, and error boxes become ownerless
 * error message boxes.
 */
#include "app/utility_hooks_link.h"

#include "core/utility_hooks.h"
#include "protocol/page_functions.h"
#include "win32/message_box.h"
#include "win32/message_loop.h"

namespace {

win32::HWND g_mainWindow = nullptr;

// The main window's message for each request of the helpers.
win32::UINT MessageFor(WindowRequest request) {
  switch (request) {
    case WindowRequest::Close:
      return win32::WM_CLOSE;
    case WindowRequest::CloseProgram:
      return WM_JS_CLOSE.id;
  }
  // A request value outside the enum maps to 0, which AskMain treats as nothing to send.
  return 0;
}

void AskMain(MainWindowHandle window, WindowRequest request) {
  if (const win32::UINT message = MessageFor(request)) {
    win32::SendMessageW(static_cast<win32::HWND>(window), message, 0, 0);
  }
}

MainWindowHandle MainWindow() { return g_mainWindow; }

void ErrorBox(const std::wstring& text, const std::wstring& caption) {
  win32::MessageBoxW(nullptr, text, caption, win32::MB_OK | win32::MB_ICONERROR);
}

}  // namespace

void ConnectUtilityHooks(win32::HWND mainWindow) {
  // Stored before the hooks are set, so MainWindow already returns this handle when a hook first
  // calls it.
  g_mainWindow = mainWindow;
  UtilityHooks& hooks = GetUtilityHooks();
  hooks.request = AskMain;
  hooks.frameworkMainWindow = MainWindow;
  hooks.showErrorBox = ErrorBox;
}
