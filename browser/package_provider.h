#pragma once
// The resource manager's provider of the offline package: answers a GET or
// HEAD of a front-end address with the package's file of that path, when
// the package lists it and its bytes matched their digest. Anything else
// (another address, another method, a file not in the package or whose
// bytes differ, no verified package) goes on to the network. The first
// front-end request starts the package's set-up; while the package is being
// opened and updated, front-end requests wait for it, and other requests
// are passed on at once.
#include <memory>
#include <string>

#include "browser/offline_package.h"
#include "browser/package_bases.h"
#include "cef/request/cef_resource_manager.h"

class H5ResourceProvider : public CefResourceManager::Provider {
 public:
  H5ResourceProvider(PackageBases bases, std::shared_ptr<COfflinePackage> package);

  // CefResourceManager::Provider:
  bool OnRequest(CefResourceManager::RequestPtr request) override;

 private:
  // The package's answer for `path`, or null. Any thread.
  static CefRefPtr<CefResourceHandler> GetH5ResourceHandler(const CefResourceManager::RequestPtr& request,
                                                            const std::string& path,
                                                            const std::shared_ptr<const PackageContents>& contents);

  const PackageBases bases_;
  const std::shared_ptr<COfflinePackage> package_;
};

// Makes `manager` serve the offline package under the front-end base of
// the shipped Set.ini ([InterceptAddress] Url, else kDefaultH5BaseUrl):
// the base's hosts are intercepted, the URL filter and the provider are
// installed; the package's set-up waits for the first front-end request. Any
// thread; the interception happens on TID_UI. `package` null: the
// process's own package.
void SetupH5ResourceManager(CefRefPtr<CefResourceManager> manager, std::shared_ptr<COfflinePackage> package = nullptr);
