#pragma once
// Password envelopes: six texts of a page printed at fixed places on one
// sheet per copy, drawn directly on the printer's page (no PDF of the page).
// The envelope's password is a secret: it is never logged, and every copy
// this code makes of it is wiped once it is no longer needed.
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "printing/job_thread.h"
#include "protocol/print_result.h"
#include "protocol/js_param_map.h"
#include "win32/printer_dc.h"
#include "win32/window_handles.h"

struct EnvelopeTexts {
  std::wstring userNumber;
  std::wstring loginName;
  std::wstring userName;
  std::wstring title;
  std::wstring password;
  std::wstring makeDate;

  // Overwrites the password's characters before letting it go.
  void WipePassword();
};

// The page's keys, in the order they are taken.
inline constexpr std::array<std::string_view, 6> kEnvelopeKeys{"userNumber", "loginName", "userName",
                                                               "title",      "password",  "makeDate"};

// Each key the page sent replaces its text; a key it left out keeps the
// text of an earlier request.
void MergeEnvelopeTexts(const JsParamMapW& page, EnvelopeTexts& texts);

// The user name's lines (one to three): the whole name when it fits;
// otherwise its longest prefix that fits (at least one character), then the
// rest split the same way once more, its remainder on the third line
// whatever its width.
std::vector<std::wstring> WrapUserName(const std::wstring& name, const std::function<bool(std::wstring_view)>& fits);

// Draws one envelope on the page begun on `dc` in the font `font`.
void DrawEnvelope(win32::HDC dc, const EnvelopeTexts& texts, const std::string& font);

// Prints `copies` envelopes on `printer` as one job, in the printer default
// font (portrait, colour); the result code. Copies of 0 or less print
// nothing and still complete.
PrintResult PrintEnvelopes(const std::wstring& printer, int copies, const EnvelopeTexts& texts);

// The envelope window's job: the texts the page sent, the printer and the
// copies chosen, and the worker that prints them. The UI thread writes the
// record while a job may run; the worker copies it under the lock when it
// wakes, so a request arriving during a job never changes the envelope
// being printed.
class CEnvelopePrinter {
 public:
  // Results go to `resultWindow` (WM_JS_PRINTRESULT).
  explicit CEnvelopePrinter(win32::HWND resultWindow);
  ~CEnvelopePrinter();
  CEnvelopePrinter(const CEnvelopePrinter&) = delete;
  CEnvelopePrinter& operator=(const CEnvelopePrinter&) = delete;

  // Any thread.
  void SetPrintData(const JsParamMapW& page);
  // The texts now held (the password included: for the window's own use).
  EnvelopeTexts PrintData() const;
  // Starts a job on `printer` with `copies`; false when one still runs.
  bool Print(const std::wstring& printer, int copies);
  bool Idle() const { return worker_.Idle(); }

 private:
  struct Record {
    std::mutex mutex;  // guards everything below
    EnvelopeTexts texts;
    std::wstring printer;
    int copies = 1;
  };

  win32::HWND resultWindow_;
  std::shared_ptr<Record> record_;
  CJobThread worker_;
};
