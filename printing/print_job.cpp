#include "printing/print_job.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "core/language_table.h"
#include "core/logger.h"
#include "core/utility.h"
#include "pdfrender/pdf_render.h"
#include "win32/code_page.h"
#include "win32/file_dialog.h"
#include "win32/format.h"
#include "win32/printer.h"
#include "win32/printer_dc.h"
#include "win32/window.h"

namespace {

constexpr wchar_t kTag[] = L"CDUIPrint::DoMyPrint";
constexpr win32::DWORD kMaxPath = 260;

struct BlockFreer {
  void operator()(void* block) const { win32::GlobalFree(block); }
};
using Block = std::unique_ptr<void, BlockFreer>;

struct DcDeleter {
  void operator()(win32::DeviceContext* dc) const { win32::DeleteDC(dc); }
};

// Copies through a temporary file beside the target and a rename, so the
// chosen name never holds half a PDF.
bool CopyWhole(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::path temporary = to;
  temporary += L".part";
  if (!std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing, error)) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  std::filesystem::rename(temporary, to, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace

PrintResult PrintPdfFile(const PrintJobSettings& job) {
  if (job.pdfPath.empty()) return PRINT_RESULT_PRINT_PAGE_FAILED;
  win32::HGLOBAL rawMode = nullptr;
  win32::HGLOBAL rawNames = nullptr;
  if (!CUtility::GetPrinterDevice(job.printerName, &rawMode, &rawNames)) {
    WriteLog(kTag, L"GetPrinterDevice false");
    return PRINT_RESULT_UNABLE_SELECT_PRINTER;
  }
  const Block mode(rawMode);
  const Block names(rawNames);
  if (job.color) {
    auto* settings = static_cast<win32::DEVMODEW*>(win32::GlobalLock(mode.get()));
    settings->dmColor = win32::DMCOLOR_COLOR;
    settings->dmFields |= win32::DM_COLOR;
    win32::GlobalUnlock(mode.get());
  }
  const std::unique_ptr<win32::DeviceContext, DcDeleter> dc(win32::AfxCreateDC(names.get(), mode.get()));
  if (!dc) {
    WriteLog(kTag, L"CreatePrinterDC failed");
    return PRINT_RESULT_GET_PRINTER_INFO_FAILED;
  }
  if (win32::StartDocW(dc.get(), {job.documentName.empty() ? job.pdfPath : job.documentName}) <= 0) {
    WriteLog(kTag, L"StartDoc failed");
    return PRINT_RESULT_PRINTER_INIT_FAILED;
  }
  // A PDF without pages (unreadable, or gone) is nothing to print, not a
  // completed job.
  const unsigned pages = pdfrender::f_GetPageCount(job.pdfPath);
  if (win32::StartPage(dc.get()) <= 0 || pages == 0) {
    WriteLog(kTag, win32::FormatW(L"nothing to print, pages=%u", pages));
    win32::AbortDoc(dc.get());
    return PRINT_RESULT_PRINT_PAGE_FAILED;
  }
  // One copy of a document whose pages already are the sheets they would be
  // drawn on goes to the printer as it is: drawing it again only makes the
  // same pages, slower. Copies are drawn one after the other into the job.
  if (job.copies == 1 && pdfrender::f_PrintsAsItIs(job.pdfPath, dc.get())) {
    if (win32::EndDocWithPdfFile(dc.get(), job.pdfPath) <= 0) {
      WriteLog(kTag, L"EndDoc failed");
      return PRINT_RESULT_PRINTER_INIT_FAILED;
    }
    return PRINT_RESULT_PRINT_COMPLETE;
  }
  for (int copy = 0; copy < job.copies; ++copy) {
    for (unsigned page = 1; page <= pages; ++page) {
      win32::StartPage(dc.get());
      pdfrender::f_RenderPage(job.pdfPath, dc.get(), page);
      win32::EndPage(dc.get());
    }
  }
  if (win32::EndDoc(dc.get()) <= 0) {
    // The print system did not take the document: nothing was printed.
    WriteLog(kTag, L"EndDoc failed");
    return PRINT_RESULT_PRINTER_INIT_FAILED;
  }
  return PRINT_RESULT_PRINT_COMPLETE;
}

namespace {

// A text of the save dialog in the user's language; the simplified Chinese
// one without a table.
std::wstring SaveDialogText(const wchar_t* key, const wchar_t* fallback) {
  std::wstring text = g_pLanguageTable ? g_pLanguageTable->GetString(key) : L"";
  return text.empty() ? fallback : text;
}

}  // namespace

std::optional<PrintResult> SavePdfFileAs(const std::wstring& pdfPath, win32::HWND owner) {
  wchar_t file[kMaxPath] = L"OutPut.pdf";
  // Named after the window it saves for ("打印预览 - 另存为").
  const std::wstring ownerTitle = owner ? win32::GetWindowTextW(owner) : L"";
  const std::wstring saveAs = SaveDialogText(L"IDL_SAVE_AS", L"另存为");
  const std::wstring title = ownerTitle.empty() ? saveAs : ownerTitle + L" - " + saveAs;
  std::wstring filter = SaveDialogText(L"IDL_SAVE_FILTER_PDF", L"PDF文件") + L"(*.pdf)";
  filter += L'\0';
  filter += L"*.pdf;";
  filter += L'\0';
  filter += SaveDialogText(L"IDL_SAVE_FILTER_ALL", L"所有文件");
  filter += L'\0';
  filter += L"*.*";
  filter += L'\0';  // and c_str's own: the list's end
  win32::OPENFILENAMEW ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrTitle = title.c_str();
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file;
  ofn.nMaxFile = kMaxPath;
  ofn.Flags = win32::OFN_EXPLORER;
  if (!win32::GetSaveFileNameW(&ofn)) return std::nullopt;
  if (!CopyWhole(win32::NativePath(pdfPath), win32::NativePath(file))) {
    WriteLog(kTag, L"copy of the PDF failed");
    return PRINT_RESULT_SAVE_FAILED;
  }
  return PRINT_RESULT_SAVE_SUCCESS;
}
