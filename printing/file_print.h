#pragma once
// File printing: a PDF that a page names by URL (GET, or POST with a JSON
// body) or hands over as Base64 text, fetched into a file of its own in the
// per-user data folder and printed page by page, in colour, on the printer
// and with the copies the user chooses. Results go to the main window as
// WM_JS_PRINTRESULT.
#include <memory>
#include <string>
#include <string_view>

#include "core/download_progress_sink.h"
#include "printing/job_thread.h"
#include "protocol/print_result.h"
#include "win32/window_handles.h"

// The file type a page may give: a short plain extension
// ([A-Za-z0-9]{1,16}). Anything else (a path, dots, an empty text) could
// name a file outside the data folder.
bool IsPlainFileType(std::wstring_view fileType);

// A fetched document: a file of a fresh name in the per-user data folder,
// "temp-XXXXXX.<type>", which belongs to one fetch and then to the one job
// that prints it. Removed with the object.
class PrintDocument {
 public:
  // Null when the file type is not plain or no file could be made.
  static std::unique_ptr<PrintDocument> Create(std::wstring_view fileType);
  ~PrintDocument();
  PrintDocument(const PrintDocument&) = delete;
  PrintDocument& operator=(const PrintDocument&) = delete;
  const std::wstring& Path() const { return path_; }

 private:
  explicit PrintDocument(std::wstring path) : path_(std::move(path)) {}
  std::wstring path_;
};

class CFilePrinter {
 public:
  // Results go to `resultWindow`.
  explicit CFilePrinter(win32::HWND resultWindow);
  ~CFilePrinter();
  CFilePrinter(const CFilePrinter&) = delete;
  CFilePrinter& operator=(const CFilePrinter&) = delete;

  // UI thread; each blocks until the fetch has ended. The page's text is a
  // URL when it holds "http:" or "https:", else the document as Base64; an
  // empty text does nothing. True when the document is ready; a failure
  // posts result 7 (a failed URL fetch also drops the document fetched
  // before, a failed Base64 text keeps it).
  bool DownPrintFile(const std::wstring& urlOrBase64, const std::wstring& fileType, int timeoutMs,
                     IDownloadProgressSink* progress);
  // Posts `json` to `url` and keeps an answer that is no JSON as the
  // document. An empty URL does nothing.
  bool DownPrintFileWithPost(const std::wstring& json, const std::wstring& url, const std::wstring& fileType,
                             int timeoutMs, IDownloadProgressSink* progress);

  bool FileReady() const { return document_ != nullptr; }
  const std::wstring& FilePath() const;
  // The window was hidden: the document is no longer offered, and its file
  // goes.
  void Forget() { document_.reset(); }

  // Hands the document to a job on `printer` with `copies`; its file is
  // removed after the job. Without a document the job ends in result 5.
  // False, with the document kept, while a job runs.
  bool Print(const std::wstring& printer, int copies);
  bool Idle() const { return worker_.Idle(); }

 private:
  bool Fetched(std::unique_ptr<PrintDocument> document, int answer);

  win32::HWND resultWindow_;
  std::unique_ptr<PrintDocument> document_;
  CJobThread worker_;
};
