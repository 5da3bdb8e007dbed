#pragma once
// Static helpers of the program that act on the process or the machine.
// The free helpers of the same family live in program_start.h,
// registry_values.h, file_version.h, reboot.h and csp_pin_cache.h.
#include <cstddef>
#include <string>

#include "core/download_progress_sink.h"
#include "core/utility_hooks.h"
#include "win32/printer.h"
#include "win32/scalar_types.h"

class CUtility {
 public:
  // Starts the program itself elevated; when that started, asks the main
  // window to close the program and waits until it has.
  static void SelfElevate(MainWindowHandle mainWindow);
  // Starts the updater beside the executable (elevated when verb is
  // "runas") and, once it runs, closes the program through the main window.
  // When the updater did not start, shows an error box and keeps running.
  // True when the updater started.
  static bool ReplaceAndRestart(MainWindowHandle mainWindow, const wchar_t* verb);
  // The named printer's device settings and names, as new global blocks that
  // the caller frees. FALSE, with nothing allocated and the outputs
  // untouched, on any failure.
  static win32::BOOL GetPrinterDevice(const std::wstring& printerName, win32::HGLOBAL* devMode,
                                      win32::HGLOBAL* devNames);
  // Posts json (sent as UTF-8, "Content-Type:application/json" unless
  // extraHeaders names one) to url. An answer other than 200 is refused; an
  // answer whose Content-Type contains "application/json" is logged and
  // refused with no file made; any other answer is stored as DownloadFile
  // stores it (no JSON test of the body). Results as DownloadFile's.
  static int HttpPostJsonDownloadFile(const std::wstring& json, const std::wstring& url, const std::wstring& destPath,
                                      IDownloadProgressSink* progressWindow, const std::wstring& extraHeaders,
                                      int timeoutMs);
};

// The updater's file name beside the executable.
inline constexpr wchar_t kUpdaterFileName[] = L"UpdateTool";
