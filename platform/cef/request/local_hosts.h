#pragma once
// Hosts that the browser side answers itself (cef_add_local_host): their
// requests are intercepted like the front end's, and whatever no request
// handler answers gets a "not found" made here instead of a fetch, so such
// a name is never looked up or sent anywhere. Any thread.
#include <string>
#include <vector>

#include "cef/request/cef_resource_handler.h"

namespace cef_internal {

void AddLocalHost(const std::string& host);
bool IsLocalHost(const std::string& host);  // case-insensitive
bool IsLocalUrl(const std::string& url);
std::vector<std::string> LocalHosts();  // in lower case

// The answer to a request of a local host that nothing answered: 404, and a
// document of no origin (a sandbox without scripts), so that nothing the
// browser side did not write ever runs with that host's origin.
CefRefPtr<CefResourceHandler> LocalNotFound();

}  // namespace cef_internal
