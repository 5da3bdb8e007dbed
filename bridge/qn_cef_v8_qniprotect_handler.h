#pragma once
// The native side of the page object QniProtect and of the input objects its
// initinput makes: protected password fields of the input-protection
// library. Script calls run on TID_RENDERER. Two threads of the handler's
// own: the poll thread, which asks the library about the focused field and
// raises the field's degree event in the page when its length or grade
// changes, and the uninstall worker, which destroys the fields pages gave up.
// The keys of a focused field come from the browser side's key capture
// (OnCapturedKey), never from the page's document.
//
// Shutdown joins both threads before anything they use goes; neither holds a
// counted reference to the handler. The focus members and the uninstall
// queue are locked; no lock is held across Poll or a page callback.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "bridge/qniprotect_field_events.h"
#include "cef/cef_key_capture.h"
#include "cef/render/cef_v8_handler.h"
#include "iprotect/ci_protect_wrap.h"
#include "protocol/js_call_result.h"

class QnCefV8QniProtectHandler : public CefV8Handler {
 public:
  // What the poll thread waits when no field is focused or Poll failed.
  static constexpr std::chrono::milliseconds kIdleWait{1000};

  QnCefV8QniProtectHandler();
  ~QnCefV8QniProtectHandler() override;

  // CefV8Handler:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

  // TID_RENDERER: a key the browser side took from browser `browserId`'s
  // view. It goes to the focused field when that field was focused by a page
  // of the same browser; otherwise it is dropped.
  void OnCapturedKey(int browserId, const CefCapturedKey& key);
  // TID_RENDERER: the context's document went; its callbacks go, and its
  // field loses the focus.
  void ForgetContext(const CefRefPtr<CefV8Context>& context);
  // The application is being deactivated: the focused field, if any, loses
  // the focus. Any thread.
  void KillFocus();

  // What setFocus does besides asking for the view's keys: the library's
  // field `id` gets the focus and the poll thread polls it for browser
  // `browserId`. Unless the machine's keyboard switch is on. Any thread.
  void SetFocusedField(const std::string& id, int browserId);

  // For tests: the library object.
  CiProtectWrap& Library() { return m_iProtect; }

 private:
  struct Call {
    const std::string& name;
    CefRefPtr<CefV8Value> object;
    const CefV8ValueList& arguments;
    CefRefPtr<CefV8Value>& retval;
    CefString& exception;
    std::string id;  // the library's name of the receiver's field (FieldKey)
  };
  using Action = bool (QnCefV8QniProtectHandler::*)(Call&);
  static const std::map<std::string, Action, std::less<>>& Actions();

  bool InitInput(Call& call);
  bool Uninst(Call& call);
  bool SetFocus(Call& call);
  bool KillFocusCall(Call& call);
  bool SetPublicKey(Call& call);
  bool SetAntiReplayFactor(Call& call);
  bool SetAlgorithm(Call& call);
  bool SetAccount(Call& call);
  bool SetSalt(Call& call);
  bool Clear(Call& call);
  bool Verify(Call& call);
  bool GetLength(Call& call);
  bool GetDegree(Call& call);
  bool GetValue(Call& call);
  bool GetMeasureValue(Call& call);
  bool OnDegree(Call& call);
  bool GetSoftKeyboard(Call& call);
  bool SetInputPosition(Call& call);

  bool SetOption(Call& call, const char* key);
  static bool Answer(Call& call, const JsCallResult& result);
  // The field gets the focus (and the browser's keys) or nobody has it.
  void Focus(const std::string& id, int browserId, CefRefPtr<CefV8Context> context);
  void Unfocus();

  void PollThread();
  void UninstallThread();

  // The focused field as the poll thread sees it. `generation` changes with
  // every focus change, so a poll result that arrives after the focus moved
  // is recognised and dropped.
  struct FocusState {
    std::string id;
    int length = 0;
    std::string degree;
    int browserId = 0;
    CefRefPtr<CefV8Context> context;  // TID_RENDERER only
    std::uint64_t generation = 0;
  };
  std::mutex m_focusLock;
  std::condition_variable m_focusChanged;
  FocusState m_focus;
  std::atomic<bool> m_bStop{false};

  CiProtectWrap m_iProtect;
  const std::shared_ptr<QniProtectFieldEvents> m_events = std::make_shared<QniProtectFieldEvents>();

  std::mutex m_uninstallLock;
  std::condition_variable m_uninstallWake;
  std::deque<std::string> m_uninstallQueue;
  std::thread m_uninstallThread;
  // Started last, when everything it uses exists.
  std::thread m_pollThread;
  IMPLEMENT_REFCOUNTING(QnCefV8QniProtectHandler);
};
