/*
 * Fetches a document, which a page names by URL or hands over as Base64, into a fresh file in the
 * per-user data folder, then prints it on the window's worker thread. The fetch methods run on the
 * main thread and keep at most one document in document_, and Fetched turns a download answer into
 * either that kept document or a posted failure result. Print moves the document into a shared
 * pointer that the job captures, so its file outlives the fetcher's hold and is removed when the
 * job lets it go.
 */
#include "printing/file_print.h"

#include <stdlib.h>
#include <unistd.h>

#include <cassert>
#include <cstdio>

#include "core/base64.h"
#include "core/download.h"
#include "core/logger.h"
#include "core/paths.h"
#include "core/url_for_log.h"
#include "core/utility.h"
#include "printing/print_job.h"
#include "protocol/js_message_dispatch.h"
#include "protocol/js_messages.h"
#include "win32/code_page.h"
#include "win32/format.h"
#include "win32/window.h"

namespace {

// Log tags, one per step, so each log line names where it was written.
constexpr wchar_t kGetTag[] = L"DownPrintFile";
constexpr wchar_t kBase64Tag[] = L"CDUIPrintFile::DownPrintFile";
constexpr wchar_t kPostTag[] = L"CDUIPrintFile::DownPrintFileWithPost";
constexpr wchar_t kPrintTag[] = L"__stdcall DoMyPrint";
constexpr std::size_t kMaxFileType = 16;
// A document handed over as Base64 text is a PDF whatever the page says.
constexpr wchar_t kBase64Type[] = L"pdf";

// The scheme may stand anywhere in the text, not only at its start. Base64 text holds no ':', so
// it can never pass as a URL.
bool IsUrl(const std::wstring& text) {
  return text.find(L"http:") != std::wstring::npos || text.find(L"https:") != std::wstring::npos;
}

}  // namespace

// Only ASCII letters and digits pass, checked one character at a time. For example "pdf" passes,
// while "p.df" and "../x" fail at their first dot and a 17-character text fails before the loop.
bool IsPlainFileType(std::wstring_view fileType) {
  if (fileType.empty() || fileType.size() > kMaxFileType) return false;
  for (wchar_t c : fileType) {
    const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
    if (!plain) return false;
  }
  return true;
}

std::unique_ptr<PrintDocument> PrintDocument::Create(std::wstring_view fileType) {
  if (!IsPlainFileType(fileType)) return nullptr;
  const std::string suffix = "." + win32::WideToUtf8(fileType);
  // mkstemps replaces the six X characters with a unique run and creates the file. The suffix
  // length tells it how many trailing characters to keep, so the type ".pdf" (4) gives a name such
  // as "temp-a1B2c3.pdf".
  std::string name = win32::NativePath(GetAppDataPath()) + "temp-XXXXXX" + suffix;
  const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return nullptr;
  // Only the name is needed. The empty file stays for the download to fill, and the destructor
  // removes it.
  close(fd);
  return std::unique_ptr<PrintDocument>(new PrintDocument(win32::Utf8ToWideLossy(name)));
}

PrintDocument::~PrintDocument() { std::remove(win32::NativePath(path_).c_str()); }

CFilePrinter::CFilePrinter(win32::HWND resultWindow) : resultWindow_(resultWindow) {}

CFilePrinter::~CFilePrinter() = default;

const std::wstring& CFilePrinter::FilePath() const {
  // A static empty text, so a reference can be returned when no document is held.
  static const std::wstring kNone;
  return document_ ? document_->Path() : kNone;
}

bool CFilePrinter::Fetched(std::unique_ptr<PrintDocument> document, int answer) {
  // A download answer of 1 is the only success. Any other answer, or no document, drops the one
  // held and posts the fetch failure.
  if (answer != 1 || !document) {
    document_.reset();
    PostJsMessage(resultWindow_, WM_JS_PRINTRESULT, PRINT_RESULT_DOWNFILE_FAIL);
    return false;
  }
  document_ = std::move(document);
  return true;
}

bool CFilePrinter::DownPrintFile(const std::wstring& urlOrBase64, const std::wstring& fileType, int timeoutMs,
                                 IDownloadProgressSink* progress) {
  assert(win32::IsMainThread());
  if (urlOrBase64.empty()) return false;
  WriteLog(kGetTag, L"--- DownPrintFile begin ----");
  // On the Base64 path the document held is kept until the new one is fully written, and it is
  // replaced only on success.
  if (!IsUrl(urlOrBase64)) {
    // The document's own bytes: nothing of them goes to the log.
    WriteLog(kGetTag, win32::FormatW(L"base64 text of %zu characters, fileType:%ls, timeout:%d", urlOrBase64.size(),
                                     fileType.c_str(), timeoutMs));
    std::unique_ptr<PrintDocument> document = PrintDocument::Create(kBase64Type);
    // The text goes to the decoder as UTF-8, always into a file of the fixed type "pdf".
    if (!document || !Base64ToFile(document->Path(), win32::WideToUtf8(urlOrBase64))) {
      WriteLog(kBase64Tag, L"base64 to file failed!!!");
      PostJsMessage(resultWindow_, WM_JS_PRINTRESULT, PRINT_RESULT_DOWNFILE_FAIL);
      return false;
    }
    document_ = std::move(document);
    return true;
  }
  WriteLog(kGetTag, win32::FormatW(L"url:%ls, fileType:%ls, timeout:%d", UrlForLog(urlOrBase64).c_str(),
                                   fileType.c_str(), timeoutMs));
  // The document fetched before goes, unless a job holds it.
  document_.reset();
  // The page's type goes into the file name, so it must pass IsPlainFileType first.
  std::unique_ptr<PrintDocument> document = PrintDocument::Create(fileType);
  if (!document) {
    WriteLog(kGetTag, L"file type refused");
    // Posts the fetch failure and returns false, with no file made.
    return Fetched(nullptr, 0);
  }
  WriteLog(kGetTag, L"download url");
  const int answer = DownloadFile(urlOrBase64, document->Path(), progress, L"", timeoutMs);
  WriteLog(kGetTag, L"--- DownPrintFile end ----");
  return Fetched(std::move(document), answer);
}

bool CFilePrinter::DownPrintFileWithPost(const std::wstring& json, const std::wstring& url,
                                         const std::wstring& fileType, int timeoutMs, IDownloadProgressSink* progress) {
  assert(win32::IsMainThread());
  if (url.empty()) return false;
  WriteLog(kPostTag, L"--- CDUIPrintFile::DownPrintFileWithPost begin ----");
  // The request body may carry account data: only its size is logged.
  WriteLog(kPostTag, win32::FormatW(L"reqJson of %zu characters,url:%ls, fileType:%ls, timeout:%d", json.size(),
                                    UrlForLog(url).c_str(), fileType.c_str(), timeoutMs));
  // As on the GET path, the document held is dropped before the new fetch begins, so a failed POST
  // leaves none.
  document_.reset();
  std::unique_ptr<PrintDocument> document = PrintDocument::Create(fileType);
  if (!document) {
    WriteLog(kPostTag, L"file type refused");
    return Fetched(nullptr, 0);
  }
  const int answer = CUtility::HttpPostJsonDownloadFile(json, url, document->Path(), progress, L"", timeoutMs);
  WriteLog(kPostTag, L"--- CDUIPrintFile::DownPrintFileWithPost end ----");
  return Fetched(std::move(document), answer);
}

bool CFilePrinter::Print(const std::wstring& printer, int copies) {
  assert(win32::IsMainThread());
  // Checked before the move, so a refused press keeps the document for the next try.
  if (!worker_.Idle()) return false;
  // std::function needs a copyable callable and a unique_ptr is not copyable, so the document
  // moves into a shared_ptr. document_ is left empty, so the next print needs a new fetch.
  std::shared_ptr<PrintDocument> document(std::move(document_));
  // Everything the job needs is captured by value, so the job never touches this object.
  return worker_.Start([document, printer, copies, window = resultWindow_] {
    PrintResult result = PRINT_RESULT_PRINT_PAGE_FAILED;
    if (!document) {
      WriteLog(kPrintTag, L"g_strFilePath Not Exist");
    } else {
      WriteLog(kPrintTag, win32::FormatW(L"g_iPageCopiesNum = %d", copies));
      result = PrintPdfFile({.printerName = printer,
                             .pdfPath = document->Path(),
                             .copies = copies,
                             .color = true,
                             .documentName = L"File Print"});
    }
    // The result code travels to the window as the message's WPARAM.
    PostJsMessage(window, WM_JS_PRINTRESULT, static_cast<win32::WPARAM>(result));
  });
}
