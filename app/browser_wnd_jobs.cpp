// The main window's page jobs and its answers to the pages.
#include <json/json.h>

#include <cstdlib>

#include "app/browser_wnd.h"
#include "browser/page_reply.h"
#include "core/logger.h"
#include "core/machine_identity.h"
#include "cef/cef_task.h"
#include "security/signing_operations.h"
#include "security/ukey_manage_utility.h"
#include "win32/code_page.h"

void CBrowserWnd::StartPageJob(std::function<void()> job) {
  if (m_bClosing || !m_jobs.Start(std::move(job))) {
    WriteLog(L"CBrowserWnd::StartPageJob", L"no page job starts while the window closes");
  }
}

void CBrowserWnd::GetLocalAdapterInfoHandler(const JsParamMapW& params) {
  const std::string key = win32::WideToUtf8(ReadParam(params, page_call_keys::kFunctionName));
  ReplyToPage(CallerOf(params), key, JsCallResult::Success(win32::WideToUtf8(GetIpMacJson())));
}

void CBrowserWnd::ZoomBrowserHandler(const JsParamMapA& params) {
  // Not a number zooms by 0; the page hears of success either way.
  const double step = std::atof(ReadParam(params, page_call_keys::kZoomMultiple).c_str());
  ZoomBrowser(GetCurrentBrowser(), step);
  ReplyToPage(CallerOf(params), ReadParam(params, page_call_keys::kFunctionName),
              JsCallResult::Success("Zoom Success!"));
}

void CBrowserWnd::GetUkeyConnectCNHandler(const JsParamMapA& params) {
  const std::string name = win32::WideToUtf8(CUkeyManageUitily().GetUkeyCN());
  ReplyToPage(CallerOf(params), ReadParam(params, page_call_keys::kFunctionName), JsCallResult::Success(name));
}

CefRefPtr<CefBrowser> CBrowserWnd::CallerBrowser(int callerId) {
  if (callerId == 0) return GetCurrentBrowser();
  // The caller's page, and no other: a pop-up window that closed meanwhile
  // takes its answers with it.
  CefRefPtr<CCefBrowserEventHandler> handler;
  {
    std::lock_guard lock(m_tabLock);
    handler = m_pClientHandler;
  }
  return handler ? handler->GetBrowserById(callerId) : nullptr;
}

void CBrowserWnd::ReplyToPage(PageCaller caller, std::string_view key, const JsCallResult& result) {
  if (!SendQnAppReply(CallerBrowser(caller.browser), caller.page, key, result)) {
    WriteLog(L"CBrowserWnd::ReplyToPage", L"no page to answer: " + LogText(key));
  }
}

void CBrowserWnd::ISignCallbackHandler(const JsParamMapW& params, int operation) {
  WriteLog(L"CBrowserWnd::ISignCallbackHandler", L"do");
  // The page job holds the page-job lock: the holder is this job's alone.
  if (!m_signHolder) m_signHolder = std::make_unique<CiSignHolder>();
  const JsCallResult result = RunSigningOperation(*m_signHolder, operation, params);
  const process_messages::CallLayout* layout = process_messages::ISignLayoutOf(operation);
  const std::string_view function = layout ? layout->function : std::string_view();
  // The page that called hears the answer, whichever tab is selected now.
  const PageCaller caller = CallerOf(params);
  if (!SendISignReply(CallerBrowser(caller.browser), caller.page, function, result)) {
    WriteLog(L"CBrowserWnd::ISignCallbackHandler", L"no page to answer: " + win32::Utf8ToWideLossy(function));
  }
}

void CBrowserWnd::SendQnAppCallbackValue(const std::wstring& key, const std::wstring& value,
                                         const std::wstring& errorcode, const std::wstring& errormsg,
                                         PageCaller caller) {
  if (key.empty()) return;
  // Straight from wide text to UTF-8: no character is lost on the way.
  Json::Value object;
  object["value"] = win32::WideToUtf8(value);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  const std::string retval = Json::writeString(writer, object) + "\n";
  ReplyToPage(caller, win32::WideToUtf8(key),
              JsCallResult{retval, win32::WideToUtf8(errorcode), win32::WideToUtf8(errormsg)});
}
