#pragma once
// Lets a host's certificate through when a CA added with
// cef_add_trusted_ca_file vouches for it, for requests that WebKit makes
// outside a page load (downloads): WebKit reports their certificate failures
// without the certificate, so it is fetched again here.
#include <functional>
#include <string>

namespace cef_internal {

// TID_UI. Fetches the certificate that `url`'s server presents (a TLS
// handshake on TID_FILE; nothing is sent over it), checks it against the
// added CAs in full (chain, dates, host name) and, when they vouch for it,
// allows it for the URL's host in the web context. `done` runs on TID_UI
// with whether it was allowed; false at once for anything but an https URL
// or when no CA was added.
void AllowIfAddedCaVouches(const std::string& url, std::function<void(bool allowed)> done);

}  // namespace cef_internal
