#pragma once
// Voucher templates: a page describes one page of print items (texts, images
// of the program folder, photos sent as Base64), each placed in
// millimetres, and has it printed at once on the default printer, without
// a window. The answer goes back to the page under its key.
//
// The template, a JSON object: "TpName" (string, required; "cz_dq_second"
// and "cz_hq_second" shift every item down by ("LineNum" - 1) x
// "LineHight" millimetres), "FontSize" and "FontName" (the page's font), and
// every other member that is an object (or null) one item: "type" (0 text,
// 1 image file of the program folder in a 49 x 30 mm box, 2 photo in that
// box, 3 photo at its pixel size: half of it at 180 dpi, all of it at 360,
// nothing at other resolutions), "x" and "y" in millimetres (4 and 6 are
// taken off, clamped at 0), "content", and for texts "FontSize" (a new font
// from this item on). Items are drawn in the byte order of their names. A
// number of the wrong JSON type reads as 0.
#include <string>
#include <string_view>

struct TemplateAnswer {
  std::wstring value;
  std::wstring errorcode;
  std::wstring errormsg;
  bool operator==(const TemplateAnswer&) const = default;
};

// The answers, by their error codes.
inline constexpr wchar_t kTplPrintOk[] = L"Printing success!";
inline constexpr wchar_t kTplDriverError[] = L"Printer driver acquisition error!";  // "001"
inline constexpr wchar_t kTplDcFailed[] = L"Printer DC creation failed!";           // "002"
inline constexpr wchar_t kTplStartDocFailed[] = L"start doc failed!";               // "003"
inline constexpr wchar_t kTplStartPageFailed[] = L"start page failed!";             // "004"
inline constexpr wchar_t kTplParseFailed[] = L"Data parse failed!";                 // "007"
inline constexpr wchar_t kTplNameError[] = L"TpName is error!";                     // "008"

// Whether a page's image name stays inside the program folder: relative,
// without a drive ("C:"), a UNC or root start, or a ".." part.
bool IsProgramFolderName(std::wstring_view name);

// Prints the template on the default printer; always answers. Any thread
// (the main window calls it on its own); it starts no thread and holds no
// lock.
TemplateAnswer PrintVoucherTemplate(const std::wstring& data);
