#pragma once
// What the main window's prompt and driver-check threads need of it: its
// prompt box and the window work that follows an answer. The main window
// implements it on its boxes (CBackgroundBoxes); tests implement it on a
// stand-in window with a real box. Every call comes from one of those
// threads; window work runs on the UI thread and returns when done.
#include <string>

#include "win32/window_handles.h"

class IBackgroundHost {
 public:
  virtual ~IBackgroundHost() = default;

  virtual win32::HWND MainWindowHandle() const = 0;
  // The prompt box, centred on the main window, with the prompt title; the
  // call waits for the answer (1 is OK). No box: 0 at once.
  virtual bool HasPromptBox() const = 0;
  virtual int AskPrompt(const std::wstring& text, int type) = 0;

  // The window closes, or hides to the tray, as its own close would.
  virtual void CloseOrHide() = 0;
  // The main window is minimised.
  virtual void Minimize() = 0;
  // The progress box leaves progress mode (and hides).
  virtual void EndProgress() = 0;
  // The progress box hides while it is in progress mode; the download goes on.
  virtual void HideProgress() = 0;
  // The cover window comes up with the focus and the progress box hides.
  virtual void ShowCoverHideProgress() = 0;
  // The program ends (WM_JS_CLOSE).
  virtual void CloseProgram() = 0;
};
