/*
 * Forwards the layer's public start, stop and set-up calls to the process's Runtime. Start, stop
 * and sandbox paths go to its static members. The trust and interception calls need a running
 * layer and answer false when Runtime::Get() gives none.
 */
#include "cef/cef_app.h"

#include "cef/request/cef_intercept.h"
#include "cef/request/local_hosts.h"
#include "cef/cef_task.h"
#include "cef/runtime.h"

int cef_execute_process(const CefMainArgs&, CefRefPtr<CefApp>, void*) { return -1; }

bool cef_initialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp>, void*) {
  return cef_internal::Runtime::Start(settings);
}

bool cef_add_render_process_path(const CefString& path, bool read_only) {
  return cef_internal::Runtime::AddSandboxPath(path.ToString(), read_only);
}

void cef_shutdown() { cef_internal::Runtime::Stop(); }

void cef_enable_highdpi_support() {}

bool cef_add_trusted_ca_file(const CefString& pem_file) {
  CEF_REQUIRE_UI_THREAD();
  cef_internal::Runtime* runtime = cef_internal::Runtime::Get();
  return runtime && runtime->AddTrustedCaFile(pem_file.ToString());
}

bool cef_add_intercepted_host(const CefString& host) {
  CEF_REQUIRE_UI_THREAD();
  cef_internal::Runtime* runtime = cef_internal::Runtime::Get();
  // Also false when the runtime has no proxy, so a host is then not intercepted.
  return runtime && runtime->Proxy() && runtime->Proxy()->Intercept(host.ToString());
}

bool cef_add_local_host(const CefString& host) {
  CEF_REQUIRE_UI_THREAD();
  // Marked before the interception starts, so that no request can find the
  // host intercepted but not yet local.
  cef_internal::AddLocalHost(host.ToString());
  // The result is the interception's alone: the host stays marked local even when this returns
  // false.
  return cef_add_intercepted_host(host);
}
