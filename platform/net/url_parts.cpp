#include "net/url_parts.h"

#include <curl/curl.h>

#include <memory>

namespace net {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

std::optional<UrlParts> ParseUrl(std::string_view text) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::nullopt;
  const std::string copy(text);
  if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto scheme = Part(url.get(), CURLUPART_SCHEME);
  const auto host = Part(url.get(), CURLUPART_HOST);
  const auto port = Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  const auto path = Part(url.get(), CURLUPART_PATH);
  if (!scheme || !host || host->empty() || !port || !path) return std::nullopt;
  // A user part would go out as credentials (libcurl makes an Authorization
  // header of it), and to the eye it looks like the host: "http://127.0.0.1:80@
  // other.example/" is a request to other.example. No address of the client
  // carries one.
  for (CURLUPart credentials : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
    if (Part(url.get(), credentials)) return std::nullopt;
  }
  UrlParts parts;
  // libcurl hands the scheme back in lower case.
  if (*scheme == "https") {
    parts.secure = true;
  } else if (*scheme != "http") {
    return std::nullopt;
  }
  parts.server = *host;
  if (parts.server.size() > 2 && parts.server.front() == '[')
    parts.server = parts.server.substr(1, parts.server.size() - 2);
  parts.port = std::stoi(*port);
  parts.object = path->empty() ? "/" : *path;
  if (const auto query = Part(url.get(), CURLUPART_QUERY)) parts.object += "?" + *query;
  return parts;
}

}  // namespace net
