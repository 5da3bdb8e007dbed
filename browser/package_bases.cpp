/*
 * Parses a '|'-separated list of base addresses and maps request URLs onto them. Filter appends
 * index.html to a folder address under a base. RelativePath gives the decoded path after the
 * matching base. Hosts lists the bases' distinct host names. Matching is a plain prefix test
 * against the normalised bases, tried in configured order.
 */
#include "browser/package_bases.h"

#include <algorithm>
#include <cctype>

#include "core/string_convert.h"

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

PackageBases::PackageBases(const std::string& configured) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = configured.find('|', start);
    std::string base = configured.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    // An address with a query or fragment is no folder of files.
    if (!base.empty() && base.find_first_of("?#") == std::string::npos && base.find("://") != std::string::npos) {
      if (base.back() != '/') base += '/';
      // The browser writes scheme and host in lower case.
      const std::size_t path = base.find('/', base.find("://") + 3);
      base = Lower(base.substr(0, path)) + base.substr(path);
      bases_.push_back(std::move(base));
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
}

const std::string* PackageBases::BaseOf(const std::string& url) const {
  for (const std::string& base : bases_) {
    // The first base in configured order that prefixes the URL wins, so a shorter base listed
    // earlier shadows a longer one.
    if (url.size() >= base.size() && url.compare(0, base.size(), base) == 0) return &base;
  }
  return nullptr;
}

std::string PackageBases::Filter(const std::string& url) const {
  if (!BaseOf(url)) return url;
  const std::size_t end = url.find_first_of("?#");
  const std::size_t pathEnd = end == std::string::npos ? url.size() : end;
  // Only a path ending in '/' changes: ".../app/?x=1" becomes ".../app/index.html?x=1".
  if (pathEnd == 0 || url[pathEnd - 1] != '/') return url;
  return url.substr(0, pathEnd) + "index.html" + url.substr(pathEnd);
}

std::string PackageBases::RelativePath(const std::string& url) const {
  const std::string* base = BaseOf(url);
  if (!base) return {};
  std::string rest = url.substr(base->size());
  // The fragment is cut, but any query stays in the text that is decoded and returned.
  rest = rest.substr(0, rest.find('#'));
  return UrlDecode(rest);
}

std::vector<std::string> PackageBases::Hosts() const {
  std::vector<std::string> hosts;
  for (const std::string& base : bases_) {
    const std::size_t start = base.find("://") + 3;
    std::size_t end = base.find_first_of("/?#", start);
    std::string authority = base.substr(start, end - start);
    // Any user info up to the last '@' is dropped.
    authority = authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
    std::string host;
    if (authority.starts_with("[")) {
      // A bracketed IPv6 literal keeps its brackets; otherwise any port after ':' is cut.
      host = authority.substr(0, authority.find(']') + 1);
    } else {
      host = authority.substr(0, authority.find(':'));
    }
    host = Lower(host);
    if (!host.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
  }
  return hosts;
}
