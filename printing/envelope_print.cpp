/*
 * Prints password envelopes. The page's texts are merged into EnvelopeTexts, and CEnvelopePrinter
 * keeps them in a shared record under a mutex. Print runs PrintEnvelopes on its worker with a copy
 * of that record taken under the lock. PrintEnvelopes opens the printer upright and in colour, and
 * DrawEnvelope draws each copy as one page at fixed millimetre positions, wrapping the user name
 * over up to three lines. The password is zeroed when it is replaced, after a job, and when the
 * printer is destroyed.
 */
#include "printing/envelope_print.h"

#include <string.h>

#include <cstring>

#include "core/logger.h"
#include "core/utility.h"
#include "printing/page_drawing.h"
#include "protocol/js_message_dispatch.h"
#include "protocol/js_messages.h"
#include "win32/printer_dc_cairo.h"

namespace {

constexpr wchar_t kTag[] = L"__stdcall DoMyPrint";

// The envelope's layout, millimetres from the printable area's top left.
constexpr double kLeftColumnX = 24;
// The user number, login name and user name lines start this far down, one line height apart.
constexpr double kLeftColumnY = 42;
constexpr double kDateX = 156, kDateY = 22;
constexpr double kTitleX = 95, kTitleY = 30;
constexpr double kPasswordLeft = 95, kPasswordTop = 48, kPasswordRight = 195, kPasswordBottom = 78;
// Width in millimetres past which the user name wraps.
constexpr double kUserNameWidth = 55;

// Frees the printer's mode and names blocks on every return path of PrintEnvelopes.
struct BlockFreer {
  void operator()(void* block) const { win32::GlobalFree(block); }
};
using Block = std::unique_ptr<void, BlockFreer>;
struct DcDeleter {
  void operator()(win32::DeviceContext* dc) const { win32::DeleteDC(dc); }
};

void Wipe(std::wstring& text) {
  // explicit_bzero is not dropped as a dead store; it clears size times sizeof(wchar_t) bytes
  // before the length is reset.
  if (!text.empty()) explicit_bzero(text.data(), text.size() * sizeof(wchar_t));
  text.clear();
}

// The longest prefix of `text` that fits, at least one character.
std::size_t FittingLength(const std::wstring& text, const std::function<bool(std::wstring_view)>& fits) {
  // Tries the longest prefix first, then shortens it by one. A length of 1 is returned untested,
  // so a first character that alone is too wide still takes a line.
  for (std::size_t length = text.size(); length > 1; --length) {
    if (fits(std::wstring_view(text).substr(0, length))) return length;
  }
  return 1;
}

}  // namespace

void EnvelopeTexts::WipePassword() { Wipe(password); }

void MergeEnvelopeTexts(const JsParamMapW& page, EnvelopeTexts& texts) {
  std::wstring* fields[] = {&texts.userNumber, &texts.loginName, &texts.userName,
                            &texts.title,      &texts.password,  &texts.makeDate};
  // fields[i] pairs with kEnvelopeKeys[i] by position, so both lists must keep the same order;
  // keys missing from the page leave their text as it was.
  for (std::size_t i = 0; i < kEnvelopeKeys.size(); ++i) {
    const auto found = page.find(kEnvelopeKeys[i]);
    if (found == page.end()) continue;
    // The old password is zeroed before the new one is written over it.
    if (fields[i] == &texts.password) Wipe(texts.password);
    *fields[i] = found->second;
  }
}

std::vector<std::wstring> WrapUserName(const std::wstring& name, const std::function<bool(std::wstring_view)>& fits) {
  // Example, with fits meaning at most 3 characters: "ABCDEFGH" gives "ABC"; the rest, "DEFGH",
  // does not fit, so it gives "DEF" and "GH". The third part is not tested, so at most three lines
  // come back.
  if (name.empty() || fits(name)) return {name};
  const std::size_t first = FittingLength(name, fits);
  const std::wstring rest = name.substr(first);
  if (rest.empty() || fits(rest)) return {name.substr(0, first), rest};
  const std::size_t second = FittingLength(rest, fits);
  return {name.substr(0, first), rest.substr(0, second), rest.substr(second)};
}

void DrawEnvelope(win32::HDC dc, const EnvelopeTexts& texts, const std::string& font) {
  cairo_t* cr = win32::PrinterPageCairo(dc);
  if (cr == nullptr) return;
  const DotsPerMm mm(dc);
  PageText text(cr, win32::GetDeviceCaps(dc, win32::LOGPIXELSY), font);
  const int lineHeight = text.LineHeight();
  const int x = mm.X(kLeftColumnX);
  // line(n) is n line heights below the left column's top: at 10 dots per mm and a line height of
  // 40, line(2) is 80 + 420 = 500 dots.
  const auto line = [&](int n) { return static_cast<int>(n * lineHeight + kLeftColumnY * mm.y); };
  text.TextOut(x, line(0), texts.userNumber);
  text.TextOut(x, line(1), texts.loginName);
  const double widest = kUserNameWidth * mm.x;
  const std::vector<std::wstring> names =
      WrapUserName(texts.userName, [&](std::wstring_view part) { return text.Width(part) <= widest; });
  // A name wrapped to two or three lines pushes nothing down: the date, title and password keep
  // their own fixed positions.
  for (std::size_t i = 0; i < names.size(); ++i) text.TextOut(x, line(2 + static_cast<int>(i)), names[i]);
  text.TextOut(mm.X(kDateX), mm.Y(kDateY), texts.makeDate);
  text.TextOut(mm.X(kTitleX), mm.Y(kTitleY), texts.title);
  text.DrawCentred(mm.X(kPasswordLeft), mm.Y(kPasswordTop), mm.X(kPasswordRight), mm.Y(kPasswordBottom),
                   texts.password);
}

PrintResult PrintEnvelopes(const std::wstring& printer, int copies, const EnvelopeTexts& texts) {
  WriteLog(kTag, L"come in");
  WriteLog(kTag, printer);
  win32::HGLOBAL rawMode = nullptr;
  win32::HGLOBAL rawNames = nullptr;
  if (!CUtility::GetPrinterDevice(printer, &rawMode, &rawNames)) {
    WriteLog(kTag, L"GetPrinterDevice false");
    return PRINT_RESULT_UNABLE_SELECT_PRINTER;
  }
  WriteLog(kTag, L"GetPrinterDevice true");
  // From here on the blocks are freed whatever the result.
  const Block mode(rawMode);
  const Block names(rawNames);
  // Envelopes are upright and printed in colour, whatever the printer
  // would default to.
  auto* settings = static_cast<win32::DEVMODEW*>(win32::GlobalLock(mode.get()));
  settings->dmOrientation = win32::DMORIENT_PORTRAIT;
  settings->dmColor = win32::DMCOLOR_COLOR;
  // Setting these dmFields bits marks the two members as given, so the driver uses them.
  settings->dmFields |= win32::DM_ORIENTATION | win32::DM_COLOR;
  win32::GlobalUnlock(mode.get());
  const std::unique_ptr<win32::DeviceContext, DcDeleter> dc(win32::AfxCreateDC(names.get(), mode.get()));
  if (!dc) return PRINT_RESULT_GET_PRINTER_INFO_FAILED;
  if (win32::StartDocW(dc.get(), {L"Pwd Print"}) <= 0) return PRINT_RESULT_PRINTER_INIT_FAILED;
  // A failed first page aborts the document so the print system drops it.
  if (win32::StartPage(dc.get()) <= 0) {
    win32::AbortDoc(dc.get());
    return PRINT_RESULT_PRINT_PAGE_FAILED;
  }
  const std::string font = PrinterDefaultFont();
  // Each copy is its own page; a copies value of zero or less draws no page.
  for (int copy = 0; copy < copies; ++copy) {
    win32::StartPage(dc.get());
    DrawEnvelope(dc.get(), texts, font);
    win32::EndPage(dc.get());
  }
  if (win32::EndDoc(dc.get()) <= 0) {
    // The print system did not take the envelopes: nothing was printed.
    WriteLog(kTag, L"EndDoc failed");
    return PRINT_RESULT_PRINTER_INIT_FAILED;
  }
  return PRINT_RESULT_PRINT_COMPLETE;
}

// The record is shared with running jobs, so a job still has its texts if this printer is
// destroyed first.
CEnvelopePrinter::CEnvelopePrinter(win32::HWND resultWindow)
    : resultWindow_(resultWindow), record_(std::make_shared<Record>()) {}

CEnvelopePrinter::~CEnvelopePrinter() {
  std::lock_guard lock(record_->mutex);
  // Under the lock, so a job copying the texts never sees them half wiped.
  record_->texts.WipePassword();
}

void CEnvelopePrinter::SetPrintData(const JsParamMapW& page) {
  std::lock_guard lock(record_->mutex);
  MergeEnvelopeTexts(page, record_->texts);
}

EnvelopeTexts CEnvelopePrinter::PrintData() const {
  std::lock_guard lock(record_->mutex);
  return record_->texts;
}

bool CEnvelopePrinter::Print(const std::wstring& printer, int copies) {
  // One job at a time: a print while the worker is busy is refused, and its printer and copies are
  // not stored.
  if (!worker_.Idle()) return false;
  {
    std::lock_guard lock(record_->mutex);
    record_->printer = printer;
    record_->copies = copies;
  }
  return worker_.Start([record = record_, window = resultWindow_] {
    std::wstring printerName;
    int count = 0;
    EnvelopeTexts texts;
    {
      std::lock_guard lock(record->mutex);
      printerName = record->printer;
      count = record->copies;
      // The job works on a copy taken under the lock, so a SetPrintData during printing does not
      // change what is drawn.
      texts = record->texts;
    }
    const PrintResult result = PrintEnvelopes(printerName, count, texts);
    // The job's own copy of the password is zeroed before the result is posted.
    texts.WipePassword();
    PostJsMessage(window, WM_JS_PRINTRESULT, static_cast<win32::WPARAM>(result));
  });
}
