#pragma once
// The application object of each web process of the client, built by the
// render-process extension library (the browser side hands the layer none):
// it registers the four page objects, decides which frames get them, and
// routes the browser side's replies to the handlers. TID_RENDERER for every
// handler call.
#include <optional>

#include "bridge/qn_cef_v8_cfca_cert_handler.h"
#include "bridge/qn_cef_v8_qnapp_handler.h"
#include "bridge/qn_cef_v8_qniprotect_handler.h"
#include "bridge/qn_cef_v8_vuzidez_handler.h"
#include "bridge/script_origin_policy.h"
#include "cef/cef_app.h"

class CCefBrowserApp : public CefApp, public CefRenderProcessHandler {
 public:
  CCefBrowserApp();
  ~CCefBrowserApp() override;

  // CefApp:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefRenderProcessHandler:
  void OnWebKitInitialized() override;
  bool MayUseExtensions(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& origin) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;
  void OnCapturedKey(CefRefPtr<CefBrowser> browser, const CefCapturedKey& key) override;

 private:
  CefRefPtr<QnCefV8QnAppHandler> m_pAppHandler;
  CefRefPtr<QnCefV8VuzIdezHandler> m_pSignHandler;
  CefRefPtr<QnCefV8QniProtectHandler> m_pProtectHandler;
  CefRefPtr<QnCefV8CFCACertHandler> m_pCFCAHandler;
  // Read from the shipped Set.ini at the first frame of the web process.
  std::optional<ScriptOriginPolicy> m_originPolicy;
  IMPLEMENT_REFCOUNTING(CCefBrowserApp);
};

// The application object of a web process of the client, as its extension
// library builds it: the client's logger started and the client's folder
// adopted first. TID_RENDERER, once per web process.
CefRefPtr<CefApp> CreateClientRenderProcessApp();
