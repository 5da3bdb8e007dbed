#include "bridge/cef_browser_app.h"

#include <unistd.h>

#include <string>

#include "protocol/process_messages.h"
#include "bridge/render_process_setup.h"
#include "bridge/script_extensions.h"
#include "cef/render/cef_local_host.h"
#include "cef/render/cef_register_extension.h"
#include "cef/cef_task.h"
#include "core/client_log.h"
#include "core/logger.h"
#include "core/machine_identity.h"

namespace pm = process_messages;

CCefBrowserApp::CCefBrowserApp()
    : m_pAppHandler(new QnCefV8QnAppHandler()),
      m_pSignHandler(new QnCefV8VuzIdezHandler()),
      m_pProtectHandler(new QnCefV8QniProtectHandler()),
      m_pCFCAHandler(new QnCefV8CFCACertHandler()) {}

CCefBrowserApp::~CCefBrowserApp() = default;

void CCefBrowserApp::OnWebKitInitialized() {
  CEF_REQUIRE_RENDERER_THREAD();
  // The front end asks for it in its first script (GetClientSN, the util
  // objects' fingermark): worked out while WebKit makes the page instead.
  PrepareMachineFingerprint();
  // The order the front end's scripts were written against: QniCFCA, QnApp,
  // VuzIdez, QniProtect.
  for (const ScriptExtension& extension : ScriptExtensions()) {
    CefRefPtr<CefV8Handler> handler;
    if (extension.objectName == "QnApp") {
      handler = m_pAppHandler.get();
    } else if (extension.objectName == "VuzIdez") {
      handler = m_pSignHandler.get();
    } else if (extension.objectName == "QniProtect") {
      handler = m_pProtectHandler.get();
    } else {
      handler = m_pCFCAHandler.get();
    }
    CefRegisterExtension(std::string(extension.extensionName), BuildExtensionText(extension), handler);
  }
}

bool CCefBrowserApp::MayUseExtensions(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& origin) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (!m_originPolicy) m_originPolicy = ScriptOriginPolicy::FromProgramConfig();
  const std::string text = origin.ToString();
  // The error pages' origin is the client's own only while the browser side
  // answers that host itself; else whoever answers the name would get the
  // objects.
  if (text == kErrorPageOrigin && !CefIsLocalHost(std::string(kErrorPageHost))) return false;
  return m_originPolicy->Allows(text);
}

void CCefBrowserApp::OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context> context) {
  CEF_REQUIRE_RENDERER_THREAD();
  m_pAppHandler->ForgetContext(context);
  m_pSignHandler->ForgetContext(context);
  m_pProtectHandler->ForgetContext(context);
}

void CCefBrowserApp::OnCapturedKey(CefRefPtr<CefBrowser> browser, const CefCapturedKey& key) {
  CEF_REQUIRE_RENDERER_THREAD();
  m_pProtectHandler->OnCapturedKey(browser->GetIdentifier(), key);
}

bool CCefBrowserApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                              CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_RENDERER_THREAD();
  // The answer's lines, and those of the calls the page's callback makes
  // (sent before this returns), are written together once it returns.
  LogLineBatch logLines;
  const std::string name = message->GetName().ToString();
  WriteLog(L"CCefBrowserApp::OnProcessMessageReceived", message->GetName().ToWString());
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  const int browserId = browser->GetIdentifier();
  switch (pm::RouteDownwardMessage(name, args->GetStringUtf8(pm::reply::kAction))) {
    case pm::DownwardRoute::kNopCallback:
      m_pAppHandler->ExecuteNopCallback(browserId);
      break;
    case pm::DownwardRoute::kQnAppCallback:
      WriteLog(L"CCefBrowserApp::OnProcessMessageReceived msg_from_browser_qnapp,strJsFunName",
               args->GetString(pm::reply::kKey).ToWString());
      m_pAppHandler->ExecuteQnAppCallback(
          browserId, args->GetString(pm::reply::kKey).ToWString(), args->GetStringUtf8(pm::reply::kRetval),
          args->GetStringUtf8(pm::reply::kErrorcode), args->GetStringUtf8(pm::reply::kErrormsg));
      break;
    case pm::DownwardRoute::kISignCallback:
      WriteLog(L"CCefBrowserApp::OnProcessMessageReceived msg_from_browser_isign,strFuncName",
               args->GetString(pm::reply::kKey).ToWString());
      m_pSignHandler->ExecuteISignCallback(
          browserId, args->GetString(pm::reply::kKey).ToWString(), args->GetStringUtf8(pm::reply::kRetval),
          args->GetStringUtf8(pm::reply::kErrorcode), args->GetStringUtf8(pm::reply::kErrormsg));
      break;
    case pm::DownwardRoute::kNone:
      break;
  }
  return true;
}

CefRefPtr<CefApp> CreateClientRenderProcessApp() {
  // The page objects log into the client's daily file, as the browser
  // process does; the process id tells a reader which process a run of
  // lines came from.
  InitClientLogger();
  WriteLog(L"CefCreateRenderProcessApp", L"web process " + std::to_wstring(getpid()));
  if (!AdoptHostExecutable()) {
    // Without the client's folder there is no shipped Set.ini, so no origin
    // is allowed and no page gets the objects.
    WriteLog(L"CefCreateRenderProcessApp", L"started without the client's executable");
  }
  return new CCefBrowserApp();
}
