#pragma once
// Fetches a request that no handler answered from its real server, with
// libcurl, and streams the answer into the client's response. Redirects go
// back to the browser; cookies pass both ways as headers; certificates and
// host names are checked against the system store and the added CAs, and a
// host whose certificate the user accepted is let through with exactly that
// certificate.
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cef/proxy/http_message.h"
#include "cef/proxy/upstream_failures.h"

namespace cef_internal {

struct UpstreamOptions {
  std::vector<std::string> caFiles;
  // CertificateScope of a URL -> SHA-256 of the certificate accepted there.
  std::map<std::string, std::string> acceptedCertificates;
  // libcurl CURLOPT_CONNECT_TO entries ("host:port:address:port").
  std::vector<std::string> connectTo;
  // Set when the proxy stops: the transfer ends at once.
  const std::atomic<bool>* stopping = nullptr;
};

struct UpstreamRequest {
  std::string method;
  std::string url;
  HeaderList headers;
  std::string body;
};

struct UpstreamOutcome {
  // Refused: the request had a method, URL or header line that would not
  // reach the server as one line; nothing was sent.
  enum class Kind { Done, CertificateFailed, Failed, Refused } kind = Kind::Failed;
  unsigned certificateFlags = 0;  // GTlsCertificateFlags of a certificate failure
  std::string fingerprint;        // of the certificate that failed
  // Failed before any answer came: why the server was not reached.
  std::optional<UpstreamFailure> failure;
};

// What an accepted certificate stands for: "host:port" of the URL, the
// scheme's default port filled in, the host in lower case ("" for no URL).
// The user saw the error of that server, not of every port of the host.
std::string CertificateScope(const std::string& url);

// Connection thread. `keepAlive` is what the response tells the client.
UpstreamOutcome FetchUpstream(const UpstreamRequest& request, const UpstreamOptions& options, ResponseWriter& writer,
                              bool keepAlive);

}  // namespace cef_internal
