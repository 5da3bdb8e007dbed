#pragma once
// The native side of the page object QniCFCA (certificate enrollment). Every
// function answers its result object at once: the page's values are
// normalised here (bridge/qnicfca_arguments.h), an argument error answers
// "E:1000" with its fixed text and sends nothing, and any other call goes on
// the page's call channel as the call "msg_from_render_cfca_sync" while the
// page's script waits. The enrollment library runs in the browser process:
// the web process's sandbox keeps the tokens and the PIN prompt out of its
// reach. TID_RENDERER.
#include "cef/render/cef_v8_handler.h"

class QnCefV8CFCACertHandler : public CefV8Handler {
 public:
  // CefV8Handler: an unknown name, or a request or import with another
  // number of arguments than the object declares, is not handled.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  IMPLEMENT_REFCOUNTING(QnCefV8CFCACertHandler);
};
