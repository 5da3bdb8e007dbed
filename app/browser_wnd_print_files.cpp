// The main window's file, envelope and voucher printing for its pages.
#include <cassert>
#include <cwchar>

#include "app/browser_wnd.h"
#include "core/logger.h"
#include "printing/dui_print_file.h"
#include "printing/dui_print_pwd.h"
#include "printing/voucher_print.h"
#include "win32/window.h"

namespace {

namespace keys = page_call_keys;

constexpr wchar_t kLogTag[] = L"CBrowserWnd::HandleMessage";
constexpr int kDefaultFileTimeoutMs = 5000;

// The page's time-out text in milliseconds: its leading decimal digits (as
// the runtime reads them); 5000 when empty.
int FileTimeout(const std::wstring& text) {
  if (text.empty()) return kDefaultFileTimeoutMs;
  return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

}  // namespace

void CBrowserWnd::PrintFileForPage(const JsParamMapW& params, bool withPost) {
  assert(win32::IsMainThread());
  WriteLog(kLogTag, withPost ? L"WM_JS_PRINTFILEWITHPOST" : L"WM_JS_PRINTFILE");
  if (!m_pPrintFileWnd) {
    m_pPrintFileWnd = std::make_unique<CDUIPrintFile>(m_hWnd);
    m_pPrintFileWnd->Create(m_hWnd, L"PrintFilePre", win32::WS_OVERLAPPEDWINDOW, win32::WS_EX_WINDOWEDGE);
    m_pPrintFileWnd->SetTitle();
    m_pPrintFileWnd->CenterWindow();
  }
  const std::wstring url = ReadParam(params, keys::kUrl);
  const std::wstring fileType = ReadParam(params, "fileType");
  const int timeout = FileTimeout(ReadParam(params, "timeout"));
  if (withPost) {
    m_pPrintFileWnd->DownPrintFileWithPost(ReadParam(params, "reqJson"), url, fileType, timeout);
  } else {
    m_pPrintFileWnd->DownPrintFile(url, fileType, timeout);
  }
  if (!m_pPrintFileWnd->IsBusy() && m_pPrintFileWnd->IsFileReady()) m_pPrintFileWnd->ShowWindow(true, true);
}

void CBrowserWnd::PrintPwdForPage(const JsParamMapW& params) {
  assert(win32::IsMainThread());
  // Only that the request came: its texts hold the envelope's password.
  WriteLog(kLogTag, L"WM_JS_PRINTPWD");
  if (!m_pPrintPwdWnd) {
    m_pPrintPwdWnd = std::make_unique<CDUIPrintPwd>(m_hWnd);
    m_pPrintPwdWnd->Create(m_hWnd, L"PrintPwdPre", win32::WS_OVERLAPPEDWINDOW, win32::WS_EX_WINDOWEDGE);
    m_pPrintPwdWnd->SetTitle();
    m_pPrintPwdWnd->CenterWindow();
  }
  m_pPrintPwdWnd->ShowWindow(true, true);
  m_pPrintPwdWnd->SetPrintData(params);
}

void CBrowserWnd::PrintTemplateForPage(const JsParamMapW& params, int callerId) {
  assert(win32::IsMainThread());
  // The UI thread waits until the page has gone to the print server; the
  // page always hears, whatever became of it.
  const TemplateAnswer answer = PrintVoucherTemplate(ReadParam(params, keys::kTemplateData));
  WriteLog(kLogTag, L"WM_JS_PRINTTEMPLATE answered " + answer.errorcode);
  SendQnAppCallbackValue(ReadParam(params, keys::kTemplateTimestamp), answer.value, answer.errorcode, answer.errormsg,
                         PageCaller{callerId, CallerOf(params).page});
}

void CBrowserWnd::DeletePrintFileWindows() {
  // Each waits for a job of its own still running.
  m_pPrintFileWnd.reset();
  m_pPrintPwdWnd.reset();
}
