#pragma once
// What the browser host needs of the main window: where new browser windows
// go, which browser is the current one, and the few actions it takes on the
// window directly. The main window implements it; the host never includes
// the application's headers.
#include <string>

#include "cef/browser/cef_browser.h"
#include "win32/window_handles.h"

// The print pipeline's own browsers: the no-view popup printed without a
// preview, the popup a PDF is rendered from, the preview's browser.
enum class PrintRole { kNoView, kSource, kPreview };

class IMainWindow {
 public:
  virtual ~IMainWindow() = default;

  // The window that receives the WM_JS_ messages.
  virtual win32::HWND GetMainWindowHandle() const = 0;

  // Placement of a newly created browser window. TID_UI.
  virtual void BindMainTab(win32::HWND browserWnd) = 0;
  virtual void BindNewTab(win32::HWND browserWnd) = 0;
  // Hands the window to the pop-up window opened last; false when that
  // window is gone (the browser then has nowhere to live).
  virtual bool AdoptNewWindowBrowser(win32::HWND browserWnd) = 0;
  // A browser of a tab closed. TID_UI.
  virtual void CloseTab(win32::HWND browserWnd) = 0;

  // The main frame failed to load or had a bad certificate: a window not
  // shown yet comes up with the error page. TID_UI.
  virtual void OnMainFrameError() = 0;
  // The page of the browser in `browserWnd` has a new title. TID_UI. A
  // window without tabs has nothing to show it on.
  virtual void SetTabTitle(win32::HWND /*browserWnd*/, const std::wstring& /*title*/) {}

  // The print pipeline's windows and hand-overs, each from its own browser
  // only; a window that does not print has no hosts and ignores them. TID_UI.
  // The hidden window a print popup of `role` is made in (kNoView, kSource);
  // null refuses the popup.
  virtual win32::HWND PrintHostWindow(PrintRole /*role*/) { return nullptr; }
  // Takes the window of a print browser just made; false when there is no
  // place for it (the browser then closes again).
  virtual bool AdoptPrintBrowser(PrintRole /*role*/, CefRefPtr<CefBrowser> /*browser*/, win32::HWND /*browserWnd*/) {
    return false;
  }
  // The no-view popup's page arrived (status 200): the hidden print host
  // takes it; the browser host prints it.
  virtual void OnNoViewPrintPageLoaded(CefRefPtr<CefBrowser> /*browser*/) {}
  // The popup a PDF is rendered from stopped loading; the browser host
  // starts the rendering itself.
  virtual void OnPrintSourceLoaded(CefRefPtr<CefBrowser> /*browser*/) {}
  // The preview's browser stopped loading the PDF.
  virtual void OnPrintPreviewLoaded(CefRefPtr<CefBrowser> /*browser*/) {}
  // A rendering wrote no PDF: the window tells the user, nothing is
  // previewed.
  virtual void OnPrintPdfFailed() {}

  // The page asked for the input method of the main browser's view to be
  // switched off or on (DisableIME, EnableIME). TID_UI. A window without a
  // main browser has nothing to switch.
  virtual void SetInputMethodEnabled(bool /*enabled*/) {}

  // Makes (once) and shows the window the developer tools go into; null
  // when the window keeps none (the tools then open in a window of their
  // own). TID_UI.
  virtual win32::HWND ShowDevToolWindow() { return nullptr; }

  // The browser of the selected tab, or null. Any thread.
  virtual CefRefPtr<CefBrowser> GetCurrentBrowser() = 0;
  // Grows the browser's zoom level by `step`. Any thread.
  virtual void ZoomBrowser(CefRefPtr<CefBrowser> browser, double step) = 0;
};
