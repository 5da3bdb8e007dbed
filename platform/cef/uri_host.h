#pragma once
// The host and origin parts of a URL.
#include <string>

namespace cef_internal {

// Empty when the text is no URL or has no host.
std::string HostOfUri(const std::string& uri);

}  // namespace cef_internal

// The layer's own addition: the origin of a URL as the layer hands it to
// CefRenderProcessHandler::MayUseExtensions, "scheme://host[:port]" with
// scheme and host in lower case and the port only when it is not the
// scheme's default (80 for http, 443 for https); "null" for a URL without a
// host (about:blank, data:, file:), "" for text that is no URL.
std::string CefOriginOfUrl(const std::string& url);
