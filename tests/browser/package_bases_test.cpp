// The front-end bases of the offline package: which addresses the provider
// sees with "index.html", and which package path an address names.
#include "browser/package_bases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Filter inserts "index.html" only for an address under a base whose path ends in "/", placing it
// before any query or fragment: ".../view-rire/?t=1#x" becomes ".../view-rire/index.html?t=1#x".
// Other addresses come back unchanged, including ones outside every base and the base without its
// slash.
TEST(PackageBasesTest, FolderAddressesGetTheirIndexPage) {
  const PackageBases bases("https://front.example.test/view-rire/");
  const std::pair<std::string, std::string> cases[] = {
      {"https://front.example.test/view-rire/", "https://front.example.test/view-rire/index.html"},
      {"https://front.example.test/view-rire/?t=1#x", "https://front.example.test/view-rire/index.html?t=1#x"},
      {"https://front.example.test/view-rire/#/home", "https://front.example.test/view-rire/index.html#/home"},
      {"https://front.example.test/view-rire/sub/", "https://front.example.test/view-rire/sub/index.html"},
      // A last part with or without a dot names a file, not a folder.
      {"https://front.example.test/view-rire/app.js?v=2", "https://front.example.test/view-rire/app.js?v=2"},
      {"https://front.example.test/view-rire/api/list", "https://front.example.test/view-rire/api/list"},
      {"https://front.example.test/other/", "https://front.example.test/other/"},
      {"https://front.example.test/view-rire", "https://front.example.test/view-rire"},
  };
  for (const auto& [url, filtered] : cases) EXPECT_EQ(bases.Filter(url), filtered) << url;
}

// RelativePath removes the base, percent-decodes the rest into raw bytes, keeps the query and
// drops the fragment. It gives "" for the base itself, for "view-rirex" (the base is matched up to
// its closing slash), and for another host.
TEST(PackageBasesTest, RelativePathsAreDecodedAndKeepTheirQuery) {
  const PackageBases bases("https://front.example.test/view-rire/");
  const std::pair<std::string, std::string> cases[] = {
      {"https://front.example.test/view-rire/index.html", "index.html"},
      {"https://front.example.test/view-rire/js/app.js", "js/app.js"},
      {"https://front.example.test/view-rire/my%20file.css", "my file.css"},
      {"https://front.example.test/view-rire/%E4%B8%AD.png", "\xE4\xB8\xAD.png"},
      {"https://front.example.test/view-rire/app.js?v=2", "app.js?v=2"},
      {"https://front.example.test/view-rire/app.js#part", "app.js"},
      {"https://front.example.test/view-rire/", ""},
      {"https://front.example.test/view-rirex/app.js", ""},
      {"https://other.example.test/view-rire/app.js", ""},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(bases.RelativePath(url), path) << url;
}

TEST(PackageBasesTest, TwoBasesAreEachComparedInFull) {
  // A base longer than any fixed buffer still counts to its last character.
  const std::string longBase = "https://front.example.test/" + std::string(300, 'a') + "/";
  // Bases are split at "|". The first comes back with its host in lower case and a trailing slash
  // added, as the next check shows.
  const PackageBases bases("https://Front.Example.TEST/view-rire|" + longBase);
  ASSERT_EQ(bases.Bases().size(), 2u);
  EXPECT_EQ(bases.Bases()[0], "https://front.example.test/view-rire/");
  EXPECT_EQ(bases.RelativePath("https://front.example.test/view-rire/a.js"), "a.js");
  EXPECT_EQ(bases.RelativePath(longBase + "b.js"), "b.js");
  // This differs from the long base only after its 300 'a's ("a…ab/" against "a…a/"), so refusing
  // it proves the whole base is compared.
  EXPECT_EQ(bases.RelativePath("https://front.example.test/" + std::string(300, 'a') + "b/b.js"), "");
  EXPECT_EQ(bases.Filter(longBase), longBase + "index.html");
  // Both bases share one host, so it is listed once.
  EXPECT_EQ(bases.Hosts(), std::vector<std::string>{"front.example.test"});
  // The port is dropped, and the part "nothing" and the empty part after the last "|" add no host.
  EXPECT_EQ(PackageBases("https://a.test:3443/x/|http://b.test/y/|nothing|").Hosts(),
            (std::vector<std::string>{"a.test", "b.test"}));
}

}  // namespace
