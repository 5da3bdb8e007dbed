#pragma once
// The front-end addresses the offline package stands for: [InterceptAddress]
// Url of the shipped Set.ini, one base or two joined by "|", each ending in
// "/" (a base without one gets it). Each address is compared whole, however
// long it is.
#include <string>
#include <vector>

// The default front-end server's front end, when the setting names none.
inline constexpr char kDefaultH5BaseUrl[] = "https://frontend.ridor.invalid:3443/view-rire/";

class PackageBases {
 public:
  explicit PackageBases(const std::string& configured);

  // What the providers see: a folder address under a base (its path ends in
  // "/") gets "index.html" before its query or fragment; anything else is
  // left as it is.
  std::string Filter(const std::string& url) const;
  // The package path of an address under a base: the rest after the base,
  // without its fragment, percent-decoded ("js/app.js"; a query stays, so a
  // file is served for it only when the package lists that exact text).
  // Empty for an address under no base, or the base itself.
  std::string RelativePath(const std::string& url) const;
  // The hosts of the bases, in lower case, each once.
  std::vector<std::string> Hosts() const;
  const std::vector<std::string>& Bases() const { return bases_; }

 private:
  const std::string* BaseOf(const std::string& url) const;
  std::vector<std::string> bases_;
};
