#pragma once
// The native side of the page object VuzIdez (USB-key signing). A call with
// a callback is sent to the browser side as "msg_from_render_isign" and its
// callback waits under the function's name for the reply; a call without
// one is sent on the page's call channel as a call and answers its result
// object at once, while the page's script waits. The signing library runs
// in the browser process either way: the web process's sandbox keeps the
// tokens, the PIN prompt and the module out of its reach. TID_RENDERER.
#include <string>
#include <string_view>

#include "bridge/callback_store.h"
#include "cef/render/cef_v8_handler.h"

class QnCefV8VuzIdezHandler : public CefV8Handler {
 public:
  // Which road a call's argument types select.
  enum class Road { kAsynchronous, kSynchronous, kNeither };

  // CefV8Handler:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

  // A reply of the browser side that reached the page of browser
  // `browserId`: calls the callback that page stored under the function's
  // name, which stays for later replies. Dropped when there is none or its
  // document went.
  void ExecuteISignCallback(int browserId, const std::wstring& function, const std::string& retval,
                            const std::string& errorcode, const std::string& errormsg);
  // The context's document went: its callbacks can never be answered.
  void ForgetContext(const CefRefPtr<CefV8Context>& context);

  // The road of a call of `function` with these arguments; kNeither also
  // for a wrong argument count or an unknown function.
  static Road SelectRoad(std::string_view function, const CefV8ValueList& arguments);

 private:
  CallbackStore m_callbacks;
  IMPLEMENT_REFCOUNTING(QnCefV8VuzIdezHandler);
};
