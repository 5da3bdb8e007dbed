#pragma once
// Start and stop of the browser layer.
#include "cef/cef_ref_ptr.h"
#include "cef/render/cef_render_process_handler.h"
#include "cef/cef_types.h"

// Members that the client sets; every other setting keeps the engine's own.
struct cef_settings_t {
  bool no_sandbox = false;                   // not honoured: the web processes stay sandboxed
  bool multi_threaded_message_loop = false;  // TID_UI is always the GTK main thread
  CefString cache_path;                      // empty: nothing is kept on disk
  CefString user_agent;
  CefString locale;  // "zh-CN": the language the pages are asked for
  cef_log_severity_t log_severity = LOGSEVERITY_DEFAULT;
  bool ignore_certificate_errors = false;  // not honoured: certificates are always checked
};
using CefSettings = cef_settings_t;

// The application object of a process; the render side hangs its handlers
// here. The browser side asks it for nothing.
class CefApp : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// Defined by the code linked into the render-process extension library:
// builds the application object of the web process, once, when it starts.
CefRefPtr<CefApp> CefCreateRenderProcessApp();

// The web processes are WebKit's own, never this executable, so this
// returns -1: "not a sub-process, go on as the browser".
int cef_execute_process(const CefMainArgs& args, CefRefPtr<CefApp> app, void* windows_sandbox_info);

// Must run on the GTK main thread, which becomes TID_UI. Initialises GTK if
// needed, creates the shared web context and starts TID_IO and TID_FILE.
// False when GTK has no display or the layer already runs.
bool cef_initialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> app,
                    void* windows_sandbox_info);

// Stops TID_IO and TID_FILE and drops the web context. Browsers should be
// closed first; tasks still queued are dropped.
void cef_shutdown();

// GTK scales by itself; kept so that the start-up sequence reads the same.
void cef_enable_highdpi_support();

// Lets the web processes, which run in a sandbox that sees little of the
// file system, reach `path` (a file or a folder): read-only, or read-write
// when `read_only` is false. Must come before the first browser is created;
// may be called before cef_initialize (kept until the layer starts). TID_UI
// once the layer runs. False for a relative path or after a web process has
// started.
bool cef_add_render_process_path(const CefString& path, bool read_only);

// Trusts the CA certificates of a PEM file for the browsers' TLS peers in
// addition to the system's (a bank's own CA bundle). Certificates are still
// checked in full: chain, dates and host name. False when the file holds no
// usable certificate or the layer does not run. TID_UI.
bool cef_add_trusted_ca_file(const CefString& pem_file);
