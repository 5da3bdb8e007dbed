#pragma once
// The host part of a URL.
#include <string>

namespace cef_internal {

// Empty when the text is no URL or has no host.
std::string HostOfUri(const std::string& uri);

}  // namespace cef_internal
