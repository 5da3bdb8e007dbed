#pragma once
// The file print window: the printer and the copies for a document a page
// had fetched (CFilePrinter). The main window fetches through it and shows
// it when the document is ready; closing only hides it, and a hidden window
// offers no document.
#include <memory>
#include <string>
#include <vector>

#include "printing/file_print.h"
#include "printing/print_choice_window.h"

class CDUIPrintFile : public CPrintChoiceWindow {
 public:
  // Results go to `resultWindow` (the main window). Reads the printers.
  explicit CDUIPrintFile(win32::HWND resultWindow);
  ~CDUIPrintFile() override;

  // UI thread; they block until the fetch has ended (see CFilePrinter).
  void DownPrintFile(const std::wstring& urlOrBase64, const std::wstring& fileType, int timeoutMs);
  void DownPrintFileWithPost(const std::wstring& json, const std::wstring& url, const std::wstring& fileType,
                             int timeoutMs);
  // The window is to be shown: no fetch is running and the document is
  // ready.
  bool IsBusy() const { return m_bBusy; }
  bool IsFileReady() const { return m_printer.FileReady(); }
  bool PrintIdle() const override { return m_printer.Idle(); }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CDUIPrintFile"; }
  std::wstring GetSkinFile() override { return L"PrintFilePre.xml"; }
  win32::LRESULT HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) override;

 private:
  void StartPrint(const std::wstring& printer, int copies) override;

  bool m_bBusy = true;
  CFilePrinter m_printer;
};
