#pragma once
// The layer's own addition for the web process: whether the browser side
// answers `host` itself (cef_add_local_host, and intercepted by its proxy)
// as it stood when this web process started, so that no server can answer
// for it. A host made local later counts as not local here. Case-insensitive.
// TID_RENDERER.
#include <string>
#include <vector>

bool CefIsLocalHost(const std::string& host);

namespace cef_internal {
// The web process's start: the hosts the browser side named.
void SetRenderLocalHosts(const std::vector<std::string>& hosts);
}  // namespace cef_internal
