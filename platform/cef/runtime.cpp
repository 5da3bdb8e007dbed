#include "cef/runtime.h"

#include <atomic>

#include "cef/cef_task.h"
#include "cef/browser/download_job.h"
#include "cef/browser/process_message_route.h"
#include "cef/request/local_hosts.h"
#include "cef/tls_backend.h"
#include "win32/window.h"
#include "win32/x_server.h"

namespace cef_internal {

// Defined in runtime_instance.cpp.
extern std::atomic<Runtime*> g_runtime;

namespace {

WebKitWebsiteDataManager* MakeDataManager(const std::string& cachePath) {
  if (cachePath.empty()) return webkit_website_data_manager_new_ephemeral();
  return WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-cache-directory",
                                                  cachePath.c_str(), "base-data-directory", cachePath.c_str(),
                                                  nullptr));
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) { DownloadJob::Start(download); }

// The render-process extension library lives in a folder of its own beside
// the executable: WebKit loads every library of that folder into each web
// process.
std::string RenderExtensionFolder() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  gchar* dir = g_path_get_dirname(exe ? exe : ".");
  std::string folder = std::string(dir) + "/render-process";
  g_free(dir);
  g_free(exe);
  return folder;
}

struct SandboxPath {
  std::string path;
  bool readOnly;
};

// Paths given before the layer started; every runtime applies them.
std::vector<SandboxPath>& PendingSandboxPaths() {
  static std::vector<SandboxPath> paths;
  return paths;
}

}  // namespace

bool Runtime::AddSandboxPath(const std::string& path, bool readOnly) {
  if (!g_path_is_absolute(path.c_str())) return false;
  if (Runtime* runtime = g_runtime.load()) {
    CEF_REQUIRE_UI_THREAD();
    // WebKit takes paths only until its first web process.
    if (runtime->webProcessStarted_) return false;
    webkit_web_context_add_path_to_sandbox(runtime->context_, path.c_str(), readOnly);
  }
  PendingSandboxPaths().push_back({path, readOnly});
  return true;
}

bool Runtime::Start(const CefSettings& settings) {
  if (g_runtime) return false;
  // The views open on GTK's display, which must be the window layer's X server.
  win32::SelectX11Backend();
  if (!gtk_init_check(nullptr, nullptr)) return false;
  // Browsers are child windows of the window layer, which runs on this thread.
  win32::InitMainThread();
  g_runtime = new Runtime(settings);
  return true;
}

void Runtime::Stop() { delete g_runtime.exchange(nullptr); }

Runtime::Runtime(const CefSettings& settings) : uiThread_(std::this_thread::get_id()) {
  const std::string cachePath = settings.cache_path.ToString();
  WebKitWebsiteDataManager* data = MakeDataManager(cachePath);
  // Certificate errors always stop a load; only the request handler's
  // explicit continue (for one host) or an added CA lets a page through.
  webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  if (!cachePath.empty()) {
    const std::string cookies = cachePath + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  proxy_ = FrontEndProxy::Start(io_);
  if (proxy_) {
    // Loopback servers (local helpers) are reached directly.
    const gchar* direct[] = {"localhost", "127.0.0.0/8", "::1", nullptr};
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(proxy_->ProxyUri().c_str(), direct);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (proxy_) proxy_->SetContext(context_);
  webkit_web_context_set_sandbox_enabled(context_, TRUE);
  for (const SandboxPath& path : PendingSandboxPaths()) {
    webkit_web_context_add_path_to_sandbox(context_, path.path.c_str(), path.readOnly);
  }
  g_signal_connect(context_, "initialize-web-extensions", G_CALLBACK(+[](WebKitWebContext* context, Runtime* self) {
                     self->webProcessStarted_ = true;
                     webkit_web_context_set_web_extensions_initialization_user_data(context, self->RenderStartData());
                   }),
                   this);
  if (!settings.locale.empty()) {
    const std::string locale = settings.locale.ToString();
    const gchar* languages[] = {locale.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(context_, languages);
  }
  g_signal_connect(context_, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
  webkit_web_context_set_web_extensions_directory(context_, RenderExtensionFolder().c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context_, RenderStartData());

  settings_ = webkit_settings_new();
  if (!settings.user_agent.empty()) {
    webkit_settings_set_user_agent(settings_, settings.user_agent.ToString().c_str());
  }
  // Software drawing: the pages are plain documents, and it keeps the client
  // away from GPU driver trouble on the many desktops it runs on.
  webkit_settings_set_hardware_acceleration_policy(settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings_, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings_, TRUE);
  // A document restored from the back-forward cache would come back without
  // its script context, and so without the extensions' objects.
  webkit_settings_set_enable_page_cache(settings_, FALSE);
  // PDFs open in the engine's own viewer (PDF.js, built into the library),
  // not as downloads: the print preview shows its PDF that way.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "PDFJSViewer") == 0) {
      webkit_settings_set_feature_enabled(settings_, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
}

Runtime::~Runtime() {
  proxy_.reset();
  for (GTlsDatabase* database : trusted_) g_object_unref(database);
  g_object_unref(settings_);
  g_object_unref(context_);
}

bool Runtime::AddTrustedCaFile(const std::string& file) {
  TlsBackendLoadedOnce();
  GError* error = nullptr;
  GTlsDatabase* database = g_tls_file_database_new(file.c_str(), &error);
  if (!database) {
    g_error_free(error);
    return false;
  }
  trusted_.push_back(database);
  if (proxy_) proxy_->AddCaFile(file);
  return true;
}

GTlsCertificateFlags Runtime::VerifyWithAddedCa(GTlsCertificate* certificate, const std::string& host,
                                                GTlsCertificateFlags errors) const {
  GSocketConnectable* identity = g_network_address_new(host.c_str(), 443);
  for (GTlsDatabase* database : trusted_) {
    const GTlsCertificateFlags flags =
        g_tls_database_verify_chain(database, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity,
                                    nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
    if (!(flags & G_TLS_CERTIFICATE_UNKNOWN_CA)) {
      errors = flags;
      break;
    }
  }
  g_object_unref(identity);
  return errors;
}

GVariant* Runtime::RenderStartData() const {
  // Only a host the proxy really intercepts is answered by the browser side;
  // a web process must not count on any other.
  GVariantBuilder hosts;
  g_variant_builder_init(&hosts, G_VARIANT_TYPE("as"));
  for (const std::string& host : LocalHosts()) {
    if (proxy_ && proxy_->IsIntercepted(host)) g_variant_builder_add(&hosts, "s", host.c_str());
  }
  return g_variant_new(kRenderStartType, kRenderHandshake, &hosts);
}

}  // namespace cef_internal
