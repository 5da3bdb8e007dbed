/*
 * Prints a JSON voucher template on the default printer as one portrait colour page.
 * PrintVoucherTemplate opens the printer's device context and begins a document and a page, and
 * DrawTemplate parses the template and walks its members. DrawItem then places each text,
 * program-folder image or base64 photo in millimetres, shifted by a fixed correction and, for
 * lined templates, moved down by line. Most failures return an answer with its own numbered code,
 * and a page that was begun is ended only when the answer carries no error code.
 */
#include "printing/voucher_print.h"

#include <json/value.h>
#include <pango/pango.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "core/base64.h"
#include "core/json_text.h"
#include "core/logger.h"
#include "core/paths.h"
#include "core/time_text.h"
#include "core/utility.h"
#include "printing/page_drawing.h"
#include "printing/printer_ports.h"
#include "win32/code_page.h"
#include "win32/last_error.h"
#include "win32/printer.h"
#include "win32/printer_dc_cairo.h"

namespace {

constexpr wchar_t kTag[] = L"CPrintUtility::DoPrintTpl";

// The fixed correction of every item's position, millimetres.
constexpr int kShiftX = 4;
constexpr int kShiftY = 6;
// The box of images and of photos of type 2, millimetres.
constexpr double kImageWidth = 49;
constexpr double kImageHeight = 30;

enum ItemType { kText = 0, kImage = 1, kPhotoInBox = 2, kPhotoAtSize = 3 };

struct BlockFreer {
  void operator()(void* block) const { win32::GlobalFree(block); }
};
using Block = std::unique_ptr<void, BlockFreer>;
struct DcDeleter {
  void operator()(win32::DeviceContext* dc) const { win32::DeleteDC(dc); }
};
using Dc = std::unique_ptr<win32::DeviceContext, DcDeleter>;

// The message fills both the first and the third field of the answer.
TemplateAnswer Failure(const wchar_t* code, const std::wstring& text) { return {text, code, text}; }

// A number of the template: an integer (or a whole number written as a
// decimal) in range; anything else reads as 0.
int NumberOf(const Json::Value& value) { return value.isInt() ? value.asInt() : 0; }

std::wstring TextOf(const Json::Value& value) {
  // Content that is not a string reads as empty, and empty content draws nothing.
  return value.isString() ? win32::Utf8ToWideLossy(value.asString()) : std::wstring();
}


// "FontSize" points of the face `face` ("System", or none: the printer
// default font's face).
std::string PointFont(const std::string& face, int points) {
  // Starting from the printer's default font keeps anything the template does not set at the
  // default's value.
  PangoFontDescription* font = pango_font_description_from_string(PrinterDefaultFont().c_str());
  if (!face.empty() && face != "System") pango_font_description_set_family(font, face.c_str());
  pango_font_description_set_size(font, points * PANGO_SCALE);
  char* text = pango_font_description_to_string(font);
  std::string description = text;
  g_free(text);
  pango_font_description_free(font);
  return description;
}

// A photo's work file in the per-user print folder, removed once its item is
// drawn.
class PhotoFile {
 public:
  // Epoch milliseconds plus the item index keep two photos of one template from sharing a file.
  explicit PhotoFile(int item)
      : path_(GetPrinterTempPath() + win32::Utf8ToWideLossy(GetEpochMillisString()) + L"-" + std::to_wstring(item) +
              L".jpg") {}
  ~PhotoFile() { std::remove(win32::NativePath(path_).c_str()); }
  PhotoFile(const PhotoFile&) = delete;
  PhotoFile& operator=(const PhotoFile&) = delete;
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

struct Page {
  win32::HDC dc;
  cairo_t* cr;
  DotsPerMm mm;
  PageText& text;
  std::string face;
  int lineNum = 0;
  int lineHeight = 0;
};

void DrawItem(Page& page, const std::string& name, const Json::Value& item, int index) {
  const int type = NumberOf(item["type"]);
  // The font is set before the empty-content check, so a text item with no content still sets the
  // page text's font.
  if (type == kText && NumberOf(item["FontSize"]) > 0)
    page.text.SetFont(PointFont(page.face, NumberOf(item["FontSize"])));
  // For example, x 10 and y 20 become 6 and 14 mm; a value below its shift clamps to 0.
  int xMm = std::max(NumberOf(item["x"]) - kShiftX, 0);
  int yMm = std::max(NumberOf(item["y"]) - kShiftY, 0);
  // This applies to lined templates only: LineNum 3 with LineHight 5 adds 10 mm, so 14 mm becomes
  // 24 mm, and LineNum 1 adds nothing.
  if (page.lineNum > 0 && page.lineHeight > 0) yMm += (page.lineNum - 1) * page.lineHeight;
  const int x = page.mm.X(xMm);
  const int y = page.mm.Y(yMm);
  if (!item["content"].isString()) WriteLog(kTag, L"content is not string");
  const std::wstring content = TextOf(item["content"]);
  if (content.empty()) return;
  switch (type) {
    case kText:
      page.text.TextOut(x, y, content);
      return;
    case kImage: {
      // Only relative names inside the program folder are read; absolute paths and any ".."
      // segment are skipped.
      if (!IsProgramFolderName(content)) {
        WriteLog(kTag, L"image outside the program folder skipped: " + win32::Utf8ToWideLossy(name));
        return;
      }
      std::wstring relative = content;
      // Backslashes become slashes so that paths written with either separator resolve under the
      // module folder.
      for (wchar_t& c : relative) c = c == L'\\' ? L'/' : c;
      if (!DrawImageFile(page.cr, win32::NativePath(GetModuleDir() + relative), x, y, page.mm.X(kImageWidth),
                         page.mm.Y(kImageHeight))) {
        WriteLog(kTag, L"image not decodable: " + win32::Utf8ToWideLossy(name));
      }
      return;
    }
    case kPhotoInBox:
    case kPhotoAtSize: {
      // The photo file lives until this case returns, and is removed then.
      const PhotoFile photo(index);
      if (!Base64ToFile(photo.Path(), win32::WideToUtf8(content))) {
        WriteLog(kTag, L"WritePhotoFile failed!");
        return;
      }
      const std::string path = win32::NativePath(photo.Path());
      if (type == kPhotoInBox) {
        // A type 2 photo is scaled into the same 49 by 30 mm box as images.
        DrawImageFile(page.cr, path, x, y, page.mm.X(kImageWidth), page.mm.Y(kImageHeight));
        return;
      }
      int width = 0, height = 0;
      if (!ImageFileSize(path, width, height)) return;
      const int dpiX = win32::GetDeviceCaps(page.dc, win32::LOGPIXELSX);
      const int dpiY = win32::GetDeviceCaps(page.dc, win32::LOGPIXELSY);
      // Photos are made for 360 dpi: at 180 each pixel takes half a dot a
      // side, at any other resolution their size is not known.
      if (dpiX == 180 && dpiY == 180) {
        // For example, at 180 dpi a 720 by 480 pixel photo is drawn 360 by 240 dots.
        DrawImageFile(page.cr, path, x, y, width / 2, height / 2);
      } else if (dpiX == 360 && dpiY == 360) {
        DrawImageFile(page.cr, path, x, y, width, height);
      }
      return;
    }
    default:
      return;
  }
}

// Parses and draws the template on the page begun on `dc`; the answer.
TemplateAnswer DrawTemplate(win32::HDC dc, const std::wstring& data) {
  const std::string text = win32::WideToUtf8(data);
  std::optional<Json::Value> parsed = ParseJsonText(text);
  if (!parsed) {
    WriteLog(L"CPrintUtility::DoPrintTpl czData:", data);
    return Failure(L"007", kTplParseFailed);
  }
  Json::Value& root = *parsed;
  // This is checked before anything is drawn, so a template without a string TpName ends with code
  // 008.
  if (!root.isObject() || !root["TpName"].isString()) return Failure(L"008", kTplNameError);
  const std::string templateName = root["TpName"].asString();
  // Only these two names read LineNum and LineHight; every other template places each item at its
  // own y.
  const bool lined = templateName == "cz_dq_second" || templateName == "cz_hq_second";
  // "System" makes PointFont keep the printer default font's face.
  const std::string face = root["FontName"].isString() ? root["FontName"].asString() : "System";
  cairo_t* cr = win32::PrinterPageCairo(dc);
  PageText pageText(
      cr, win32::GetDeviceCaps(dc, win32::LOGPIXELSY),
      NumberOf(root["FontSize"]) > 0 ? PointFont(face, NumberOf(root["FontSize"])) : PrinterDefaultFont());
  Page page{dc,
            cr,
            DotsPerMm(dc),
            pageText,
            face,
            lined ? NumberOf(root["LineNum"]) : 0,
            lined ? NumberOf(root["LineHight"]) : 0};
  // These members are removed so they are not walked as items; other settings, such as FontName or
  // FontSize, stay but are skipped below because they are not objects.
  root.removeMember("TpName");
  root.removeMember("LineNum");
  int index = 0;
  // jsoncpp returns the member names sorted, so items are drawn in name order, not in the order
  // they were written.
  for (const std::string& name : root.getMemberNames()) {
    WriteLog(kTag, L"Template key: " + win32::Utf8ToWideLossy(name));
    const Json::Value& item = root[name];
    // Null members still reach DrawItem and take an index, but they draw nothing because their
    // content is empty.
    if (!item.isObject() && !item.isNull()) continue;
    // The index counts only the members passed on, which gives each photo file its own number.
    DrawItem(page, name, item, index++);
  }
  return {kTplPrintOk, L"", L""};
}

}  // namespace

bool IsProgramFolderName(std::wstring_view name) {
  // Rejects absolute forms: a leading slash or backslash, or a drive letter such as "C:".
  if (name.empty() || name.front() == L'/' || name.front() == L'\\') return false;
  if (name.size() >= 2 && name[1] == L':') return false;
  // An embedded NUL would cut the path short once it is passed on as a C string.
  if (name.find(L'\0') != std::wstring_view::npos) return false;
  std::size_t start = 0;
  // Walks every segment between separators, an empty last one included; "img/../a.png" fails on
  // "..", while "a..b.png" passes.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find_first_of(L"/\\", start), name.size());
    if (name.substr(start, end - start) == L"..") return false;
    start = end + 1;
  }
  return true;
}

TemplateAnswer PrintVoucherTemplate(const std::wstring& data) {
  // Vouchers always go to the print system's default printer.
  const std::wstring printer = ReadDefaultPrinterName();
  WriteLog(kTag, L"come in");
  WriteLog(kTag, printer);
  win32::HGLOBAL rawMode = nullptr;
  win32::HGLOBAL rawNames = nullptr;
  if (!CUtility::GetPrinterDevice(printer, &rawMode, &rawNames)) {
    return {kTplDriverError, L"001", printer + kTplDriverError};
  }
  const Block mode(rawMode);
  const Block names(rawNames);
  auto* settings = static_cast<win32::DEVMODEW*>(win32::GlobalLock(mode.get()));
  // Portrait and colour are forced, and flagged in dmFields so that the changed values are marked
  // as set.
  settings->dmOrientation = win32::DMORIENT_PORTRAIT;
  settings->dmColor = win32::DMCOLOR_COLOR;
  settings->dmFields |= win32::DM_ORIENTATION | win32::DM_COLOR;
  win32::GlobalUnlock(mode.get());
  const Dc dc(win32::AfxCreateDC(names.get(), mode.get()));
  if (!dc) return Failure(L"002", kTplDcFailed);
  if (win32::StartDocW(dc.get(), {L"Print Data"}) <= 0) return Failure(L"003", kTplStartDocFailed);
  if (win32::StartPage(dc.get()) <= 0) {
    win32::AbortDoc(dc.get());
    return Failure(L"004", kTplStartPageFailed);
  }
  // The answer stays at success if drawing throws, so the page is still ended in that case.
  TemplateAnswer answer{kTplPrintOk, L"", L""};
  try {
    answer = DrawTemplate(dc.get(), data);
  } catch (const std::exception& error) {
    // The page and the job still end, and the page still hears.
    WriteLog(kTag, L"template not printed whole: " + win32::Utf8ToWideLossy(error.what()));
  }
  // A template that was not read drew nothing: the page begun is left out
  // and the job ends empty.
  if (answer.errorcode.empty()) win32::EndPage(dc.get());
  // An EndDoc failure is only logged; the answer from drawing is returned unchanged.
  if (win32::EndDoc(dc.get()) <= 0) WriteLog(kTag, L"EndDoc failed");
  return answer;
}
