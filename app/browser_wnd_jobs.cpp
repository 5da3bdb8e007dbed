// The main window's page jobs and its answers to the pages.
#include <json/json.h>

#include <cstdlib>

#include "app/browser_wnd.h"
#include "browser/page_reply.h"
#include "core/logger.h"
#include "core/machine_identity.h"
#include "win32/code_page.h"

void CBrowserWnd::StartPageJob(std::function<void()> job) {
  if (m_bClosing || !m_jobs.Start(std::move(job))) {
    WriteLog(L"CBrowserWnd::StartPageJob", L"no page job starts while the window closes");
  }
}

void CBrowserWnd::GetLocalAdapterInfoHandler(const JsParamMapW& params) {
  const std::string key = win32::WideToUtf8(ReadParam(params, page_call_keys::kFunctionName));
  ReplyToPage(CallerBrowserId(params), key, JsCallResult::Success(win32::WideToUtf8(GetIpMacJson())));
}

void CBrowserWnd::ZoomBrowserHandler(const JsParamMapA& params) {
  // Not a number zooms by 0; the page hears of success either way.
  const double step = std::atof(ReadParam(params, page_call_keys::kZoomMultiple).c_str());
  ZoomBrowser(GetCurrentBrowser(), step);
  ReplyToPage(CallerBrowserId(params), ReadParam(params, page_call_keys::kFunctionName),
              JsCallResult::Success("Zoom Success!"));
}

void CBrowserWnd::GetUkeyConnectCNHandler(const JsParamMapA& params) {
  // The USB-key management query is not here yet: it knows no key, as the
  // management object answers the empty text.
  WriteLog(L"CBrowserWnd::GetUkeyConnectCNHandler", L"USB-key management query: not yet");
  ReplyToPage(CallerBrowserId(params), ReadParam(params, page_call_keys::kFunctionName), JsCallResult::Success(""));
}

void CBrowserWnd::ReplyToPage(int callerId, std::string_view key, const JsCallResult& result) {
  CefRefPtr<CefBrowser> browser;
  if (callerId != 0) {
    // The caller's page, and no other: a pop-up window that closed meanwhile
    // takes its answers with it.
    CefRefPtr<CCefBrowserEventHandler> handler;
    {
      std::lock_guard lock(m_tabLock);
      handler = m_pClientHandler;
    }
    if (handler) browser = handler->GetBrowserById(callerId);
  } else {
    browser = GetCurrentBrowser();
  }
  if (!SendQnAppReply(browser, key, result)) {
    WriteLog(L"CBrowserWnd::ReplyToPage", L"no page to answer: " + win32::Utf8ToWideLossy(key));
  }
}

void CBrowserWnd::SendQnAppCallbackValue(const std::wstring& key, const std::wstring& value,
                                         const std::wstring& errorcode, const std::wstring& errormsg, int callerId) {
  if (key.empty()) return;
  // Straight from wide text to UTF-8: no character is lost on the way.
  Json::Value object;
  object["value"] = win32::WideToUtf8(value);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  const std::string retval = Json::writeString(writer, object) + "\n";
  ReplyToPage(callerId, win32::WideToUtf8(key),
              JsCallResult{retval, win32::WideToUtf8(errorcode), win32::WideToUtf8(errormsg)});
}
