#pragma once
// The native side of the page object QnApp and of the util objects that
// QnApp.initutil makes. A call is either answered at once from a local
// service (versions, OS facts, fingerprint, HMAC, registry, input-protection
// keys), or forwarded to the browser side as "msg_from_render"; a call with a
// callback keeps the callback until the reply with its key arrives. Every
// call runs on the web process's main thread (TID_RENDERER), inside the
// page's script call.
#include <json/value.h>

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "bridge/callback_store.h"
#include "cef/browser/cef_frame.h"
#include "protocol/js_call_result.h"
#include "cef/render/cef_v8_handler.h"
#include "core/logger.h"
#include "iprotect/ci_util_wrap.h"

class QnCefV8QnAppHandler : public CefV8Handler {
 public:
  QnCefV8QnAppHandler();
  ~QnCefV8QnAppHandler() override;

  // CefV8Handler:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

  // A reply of the browser side, which arrived at the page of browser
  // `browserId`: calls the callback stored under the key by that browser's
  // page once, with the three texts, and forgets it. Dropped when nothing is
  // stored or the page that made the call has gone.
  void ExecuteQnAppCallback(int browserId, const std::wstring& key, const std::string& retval,
                            const std::string& errorcode, const std::string& errormsg);
  // The idle callback that browser `browserId`'s page set; kept for the next time.
  void ExecuteNopCallback(int browserId);
  // The context's document went: its callbacks can never be answered.
  void ForgetContext(const CefRefPtr<CefV8Context>& context);


 private:
  // What one function does once its name matched. `retval` and `exception`
  // as in Execute; answering false gives the page undefined.
  struct Call {
    const std::string& name;
    CefRefPtr<CefV8Value> object;
    const CefV8ValueList& arguments;
    CefRefPtr<CefV8Value>& retval;
    CefString& exception;
  };
  using Action = bool (QnCefV8QnAppHandler::*)(Call&);
  // Where the answer of a function with an action of its own comes from.
  enum class AnswerFrom {
    kBrowser,  // a forwarded call: the browser side's reply, if any
    kOwnCode,  // the client's own code in this process, without waiting for
               // another process or entering a library
    kAway,     // answered here, but by another process or a library
  };
  // A function whose handling the columns of its table row do not give:
  // a local answer, or a forwarded call whose arguments decide what is sent.
  struct OwnAction {
    std::string_view function;
    Action action;
    AnswerFrom answer;
  };
  static std::span<const OwnAction> OwnActions();
  static const std::map<std::string, Action, std::less<>>& Actions();

  // Forwarded calls.
  bool ForwardTyped(Call& call);
  bool SetNopCallback(Call& call);
  bool ForwardSleeping(Call& call);
  bool ForwardJson(Call& call);
  bool ForwardWithCallback(Call& call);
  bool ForwardStatusWithCallback(Call& call);
  bool ZoomBrowser(Call& call);
  bool AntiPrintScreen(Call& call);
  bool PrintTemplate(Call& call);
  bool OpenNewWindow(Call& call);
  bool GetLocalDriverVersion(Call& call);
  // Local answers.
  bool GetVersion(Call& call);
  bool GetURLProtocolInfo(Call& call);
  bool GetOSVersion(Call& call);
  bool GetClientSN(Call& call);
  bool ClearPINCodeCache(Call& call);
  bool HMAC(Call& call);
  // The util object.
  bool InitUtil(Call& call);
  bool SetAntiReplayFactor(Call& call);
  bool SetPublicKey(Call& call);
  bool GetMFM(Call& call);

  // Sends the function's "msg_from_render" by its declared layout.
  bool Send(Call& call, const Json::Value* members, const std::string& timestampKey, bool withCallback);
  // Keeps `callback` and the current context under `key` for the caller's browser.
  void StoreCallback(const std::wstring& key, CefRefPtr<CefV8Value> callback);
  static bool Answer(Call& call, const JsCallResult& result);
  // True when the calling script runs in one of the client's error pages.
  bool InErrorPage();
  // The functions the client's own code in this process answers, without
  // waiting for another process or entering a library: their own actions'
  // AnswerFrom::kOwnCode.
  static bool IsOwnAnswer(Action action);
  // Keeps the lines of this thread unwritten until the page's script gives
  // the thread back: a page calling such functions in a loop pays for one
  // write, not one per call. Any other call writes what is kept with its own
  // lines when it ends (before, when it waits for another process), and so
  // does a line of another thread.
  void KeepLogLinesUntilIdle();

  CiUtilWrap m_utilWrap;
  bool m_utilFingerprintSet = false;
  std::string m_clientSN;        // the machine's fingerprint, once worked out
  CallbackStore m_nopCallbacks;  // one per browser, under an empty key
  CallbackStore m_callbacks;
  // The frame of the last call's document and whether it is an error page:
  // a document's frame keeps the address it was made with, so its origin is
  // parsed once, not on each of the page's calls.
  CefRefPtr<CefFrame> m_checkedFrame;
  bool m_checkedFrameIsErrorPage = false;
  std::unique_ptr<LogLineBatch> m_keptLogLines;
  std::wstring m_logText;  // a call's first line, in room kept between calls
  IMPLEMENT_REFCOUNTING(QnCefV8QnAppHandler);
};
