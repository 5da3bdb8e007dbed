/*
 * Checks net::ParseUrl, which splits an http or https URL into a secure flag, host, port and the
 * object (path plus query), and gives an empty result for anything else.
 */
#include "net/url_parts.h"

#include <gtest/gtest.h>

namespace {

// Without a port, 443 or 80 follows from the scheme, which may be upper case. No path becomes "/",
// and an IPv6 host loses its brackets.
TEST(UrlPartsTest, SplitsHttpAndHttpsUrls) {
  struct Case {
    const char* url;
    bool secure;
    const char* server;
    int port;
    const char* object;
  } cases[] = {
      {"https://bank.example.test/a/b.pdf?x=1&y=2", true, "bank.example.test", 443, "/a/b.pdf?x=1&y=2"},
      {"HTTPS://bank.example.test:3443", true, "bank.example.test", 3443, "/"},
      {"http://127.0.0.1:8080/file", false, "127.0.0.1", 8080, "/file"},
      {"http://[::1]/x", false, "::1", 80, "/x"},
  };
  for (const Case& c : cases) {
    const auto parts = net::ParseUrl(c.url);
    ASSERT_TRUE(parts) << c.url;
    EXPECT_EQ(parts->secure, c.secure) << c.url;
    EXPECT_EQ(parts->server, c.server) << c.url;
    EXPECT_EQ(parts->port, c.port) << c.url;
    EXPECT_EQ(parts->object, c.object) << c.url;
  }
}

// Refused: no text, no scheme, other schemes, no host, a port above 65535, and any user part
// before the host.
TEST(UrlPartsTest, RefusesWhatIsNotAnHttpUrl) {
  for (const char* url : {"", "bank.example.test/file", "ftp://bank.example.test/file", "file:///etc/passwd",
                          "https://", "https://bank.example.test:99999/",
                          // A user part: credentials, and a host that is not the one it looks like.
                          "http://127.0.0.1:80@192.0.2.2:20203/q", "https://user@bank.example.test/",
                          "https://:secret@bank.example.test/", "http://u;auth=x@bank.example.test/"}) {
    EXPECT_FALSE(net::ParseUrl(url)) << url;
  }
}

}  // namespace
