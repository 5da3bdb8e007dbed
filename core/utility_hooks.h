#pragma once
// What the process helpers need from the windows of the program, set by
// start-up once the main window exists. Until then (and in tests) each hook
// only writes a log line.
#include <string>

// The main window, as the windowing layer identifies it.
using MainWindowHandle = void*;

// Window messages the helpers send.
inline constexpr unsigned kMessageClose = 0x0010;    // WM_CLOSE
inline constexpr unsigned kMessageJsClose = 0x8008;  // WM_JS_CLOSE: close the program

struct UtilityHooks {
  // SendMessageW: delivers the message and waits until it was handled.
  void (*sendMessage)(MainWindowHandle window, unsigned message) = nullptr;
  // The main window of the framework's thread, or null.
  MainWindowHandle (*frameworkMainWindow)() = nullptr;
  // An error box with an OK button and no owner; returns when it was closed.
  void (*showErrorBox)(const std::wstring& text, const std::wstring& caption) = nullptr;
};

// The hooks in use; start-up fills them before the first helper runs.
UtilityHooks& GetUtilityHooks();

// Each calls its hook or, without one, logs what would have been done.
void SendToWindow(MainWindowHandle window, unsigned message, const wchar_t* tag);
MainWindowHandle FrameworkMainWindow();
void ShowErrorBox(const std::wstring& text, const std::wstring& caption);
