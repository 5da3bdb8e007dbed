#include "browser/package_provider.h"

#include <mutex>

#include "browser/package_file.h"
#include "browser/package_resource_handler.h"
#include "cef/cef_task.h"
#include "cef/request/cef_intercept.h"
#include "core/config_info.h"
#include "core/front_end_urls.h"
#include "core/logger.h"
#include "win32/code_page.h"

namespace {

void InterceptHosts(const std::vector<std::string>& hosts) {
  CEF_REQUIRE_UI_THREAD();
  for (const std::string& host : hosts) {
    if (!cef_add_intercepted_host(host)) {
      WriteLog(L"SetupH5ResourceManager", L"the front end's host is not intercepted: " + win32::Utf8ToWideLossy(host));
    }
  }
}

}  // namespace

H5ResourceProvider::H5ResourceProvider(PackageBases bases, std::shared_ptr<COfflinePackage> package)
    : bases_(std::move(bases)), package_(std::move(package)) {}

bool H5ResourceProvider::OnRequest(CefResourceManager::RequestPtr request) {
  CEF_REQUIRE_IO_THREAD();
  const std::string path = bases_.RelativePath(request->url());
  if (path.empty() || !package_) return false;
  const std::string method = request->request()->GetMethod().ToString();
  if (method != "GET" && method != "HEAD") return false;
  // The first front-end request opens the package and asks for a newer one:
  // by then the main window has made its start-up report, whose cookies the
  // update service expects.
  package_->Start();
  std::shared_ptr<const PackageContents> contents;
  if (package_->TryGet(contents)) {
    CefRefPtr<CefResourceHandler> handler = GetH5ResourceHandler(request, path, contents);
    if (!handler) return false;
    request->Continue(handler);
    return true;
  }
  // The package is still being prepared on its worker; the request goes on
  // from there (Continue may be called on any thread).
  package_->WhenReady([request, path](std::shared_ptr<const PackageContents> ready) {
    request->Continue(GetH5ResourceHandler(request, path, ready));
  });
  return true;
}

CefRefPtr<CefResourceHandler> H5ResourceProvider::GetH5ResourceHandler(
    const CefResourceManager::RequestPtr& request, const std::string& path,
    const std::shared_ptr<const PackageContents>& contents) {
  // Without a verified package the set-up has said so once in the log.
  if (!contents) return nullptr;
  std::shared_ptr<const std::string> bytes = contents->Find(path);
  if (!bytes) {
    WriteLog(L"H5ResourceProvider::GetH5ResourceReader",
             L"not use resource: " + win32::Utf8ToWideLossy(path.substr(0, path.find('?'))));
    return nullptr;
  }
  CefRefPtr<H5File> file(new H5File(std::move(bytes)));
  return new H5ResourceHandler(request->mime_type_resolver()(request->url()), file->GetStreamReader(), file->Size());
}

void SetupH5ResourceManager(CefRefPtr<CefResourceManager> manager, std::shared_ptr<COfflinePackage> package) {
  if (!manager) return;
  g_programConfig->Load();
  const std::wstring configured = g_programConfig->GetText(ConfigKey::InterceptAddressUrl);
  if (g_programConfig->WasCut(ConfigKey::InterceptAddressUrl)) {
    // A cut address would match other addresses than the one meant.
    WriteLog(L"SetupH5ResourceManager", L"[InterceptAddress] Url is too long: no offline package is served");
    return;
  }
  const PackageBases bases(configured.empty() ? std::string(kDefaultH5BaseUrl) : win32::WideToUtf8(configured));
  if (bases.Bases().empty()) {
    WriteLog(L"SetupH5ResourceManager", L"[InterceptAddress] Url names no address: no offline package is served");
    return;
  }
  const std::vector<std::string> hosts = bases.Hosts();
  // Loopback addresses are reached without the proxy that answers from the
  // package, so such a base is always served by its server.
  static std::once_flag loopbackSaid;
  for (const std::string& host : hosts) {
    if (!IsLoopbackHost(win32::Utf8ToWideLossy(host))) continue;
    std::call_once(loopbackSaid, [&host] {
      WriteLog(L"SetupH5ResourceManager", L"[InterceptAddress] Url is on a loopback host (" +
                                              win32::Utf8ToWideLossy(host) +
                                              L"): its pages come from the server, never from the offline package");
    });
  }
  if (CefCurrentlyOn(TID_UI)) {
    InterceptHosts(hosts);
  } else {
    CefPostTask(TID_UI, [hosts] { InterceptHosts(hosts); });
  }
  if (!package) package = COfflinePackage::Shared();
  manager->SetUrlFilter([bases](const std::string& url) { return bases.Filter(url); });
  manager->AddProvider(new H5ResourceProvider(bases, package), 100, "");
}
