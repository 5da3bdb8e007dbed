#pragma once
// What the process helpers need from the windows of the program, set by
// start-up once the main window exists. Until then (and in tests) each hook
// only writes a log line. The helpers say what they want of the main window;
// which window message carries it is the application's business, so no
// message number of the application is copied here.
#include <string>

// The main window, as the windowing layer identifies it.
using MainWindowHandle = void*;

// What a helper asks of a main window.
enum class WindowRequest {
  Close,         // close the window, as its close button would
  CloseProgram,  // leave the program: another process takes over
};

struct UtilityHooks {
  // Has the window carry the request out and waits until it was handled.
  void (*request)(MainWindowHandle window, WindowRequest request) = nullptr;
  // The main window of the framework's thread, or null.
  MainWindowHandle (*frameworkMainWindow)() = nullptr;
  // An error box with an OK button and no owner; returns when it was closed.
  void (*showErrorBox)(const std::wstring& text, const std::wstring& caption) = nullptr;
};

// The hooks in use; start-up fills them before the first helper runs.
UtilityHooks& GetUtilityHooks();

// Each calls its hook or, without one, logs what would have been done.
void AskWindow(MainWindowHandle window, WindowRequest request, const wchar_t* tag);
MainWindowHandle FrameworkMainWindow();
void ShowErrorBox(const std::wstring& text, const std::wstring& caption);
