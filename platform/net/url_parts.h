#pragma once
// Splits an http or https URL into the parts a connection is made from.
#include <optional>
#include <string>
#include <string_view>

namespace net {

struct UrlParts {
  bool secure = false;  // https
  std::string server;   // host name or address, without brackets
  int port = 0;         // the scheme's default when the URL names none
  std::string object;   // path and query, "/" at least
};

// Nothing for a text that is not an absolute http or https URL with a host,
// or that has a user part (user, password or login options).
std::optional<UrlParts> ParseUrl(std::string_view url);

}  // namespace net
