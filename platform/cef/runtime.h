#pragma once
// The layer's process-wide state between cef_initialize and cef_shutdown:
// the named threads, the one WebKitWebContext all browsers share, and the
// extra trusted CAs.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cef/cef_app.h"
#include "cef/proxy/front_end_proxy.h"
#include "cef/task_thread.h"

namespace cef_internal {

class Runtime {
 public:
  static bool Start(const CefSettings& settings);
  static void Stop();
  static Runtime* Get();  // null outside cef_initialize .. cef_shutdown

  ~Runtime();

  WebKitWebContext* Context() const { return context_; }
  WebKitSettings* ViewSettings() const { return settings_; }
  TaskThread& Io() { return io_; }
  TaskThread& File() { return file_; }
  // Null when it could not start; the browsers then go to the network directly.
  FrontEndProxy* Proxy() const { return proxy_.get(); }
  std::thread::id UiThread() const { return uiThread_; }

  bool AddTrustedCaFile(const std::string& file);
  bool HasAddedCa() const { return !trusted_.empty(); }
  // A path the web processes' sandbox lets through; kept for the next
  // runtime when none runs yet.
  static bool AddSandboxPath(const std::string& path, bool readOnly);
  // The failures of `certificate` for `host` once the added CAs are known:
  // 0 when one of them verifies it in full; the flags of a check against an
  // added issuer (expired, wrong host...) when one issued it; else `errors`.
  GTlsCertificateFlags VerifyWithAddedCa(GTlsCertificate* certificate, const std::string& host,
                                         GTlsCertificateFlags errors) const;

 private:
  explicit Runtime(const CefSettings& settings);
  // What a web process starting now is given (kRenderStartType), floating.
  GVariant* RenderStartData() const;

  std::thread::id uiThread_;
  WebKitWebContext* context_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  std::vector<GTlsDatabase*> trusted_;
  bool webProcessStarted_ = false;
  TaskThread io_{"cef-io"};
  TaskThread file_{"cef-file"};
  std::unique_ptr<FrontEndProxy> proxy_;  // stopped before the context goes
};

}  // namespace cef_internal
