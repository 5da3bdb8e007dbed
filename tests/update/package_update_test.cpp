// The offline package's update against a loopback update service: which
// offers are downloaded, and that only a download that passes the offered
// digest and the package check, and whose own version is the offered one
// and newer, replaces the package in use.
#include "update/package_update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "update/update_fixture.h"

namespace {

constexpr char kPackagePath[] = "/pkg/pelwaRidor_app_view-rire.7z";

std::string Offer(const std::string& type, const std::string& url, const std::string& version,
                  const std::string& digest = "") {
  return R"({"vType":")" + type + R"(","url":")" + url + R"(","version":")" + version + R"(","sha1digest":")" + digest +
         "\"}";
}
std::string List(const std::vector<std::string>& offers) {
  std::string list;
  for (const std::string& offer : offers) list += (list.empty() ? "" : ",") + offer;
  return R"({"_Return":"000000","_RejMessage":"","List":[)" + list + "]}";
}

class PackageUpdateTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    package_ = GetH5PackagePath();
    testing_support::WriteFile(win32::NativePath(package_), "GOOD 1.0.0.0 old package");
  }
  // Stands for the signature check: passes files that begin with "GOOD",
  // whose next word is their own version, and notes what it saw.
  int Update(const std::string& currentVersion = "1.0.0.0") {
    checked_.clear();
    return Updata_H5_7Z(win32::Utf8ToWideLossy(currentVersion), package_,
                        [this](const std::wstring& path, std::wstring& version) {
                          checked_.push_back(path);
                          const std::string text = testing_support::ReadFile(win32::NativePath(path));
                          if (text.rfind("GOOD ", 0) != 0) return false;
                          version = win32::Utf8ToWideLossy(text.substr(5, text.find(' ', 5) - 5));
                          return true;
                        });
  }
  std::string Serve(const std::string& path, const std::string& content) {
    server_.Set("GET", path, {.contentType = "application/octet-stream", .body = content});
    return HexDigest("SHA1", content);
  }
  int Downloads() const {
    int n = 0;
    for (const auto& request : server_.Requests()) n += request.method == "GET" ? 1 : 0;
    return n;
  }
  std::string Package() const { return testing_support::ReadFile(win32::NativePath(package_)); }
  std::vector<std::string> CacheFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(win32::NativePath(GetH5CacheDir()))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  std::wstring package_;
  std::vector<std::wstring> checked_;
};

TEST_F(PackageUpdateTest, NewerPackageReplacesTheOldOneAfterItsChecks) {
  testing_support::WriteFile(DataFile("Set.ini"), "[NewPatch]\r\nFileNames=|a.patch\r\n[Language]\r\nLanguage=1\r\n");
  for (const bool md5 : {false, true}) {
    SCOPED_TRACE(md5 ? "md5 digest" : "sha1 digest");
    const std::string content = md5 ? "GOOD 3.0 second" : "GOOD 2.0.0.0 new package";
    std::string digest = Serve(kPackagePath, content);
    if (md5) digest = "md5:" + HexDigest("MD5", content);
    Answer(List({Offer("Setup", server_.Url("/setup.exe"), "0.0.0.1"),
                 Offer("ETheme", server_.Url(kPackagePath), md5 ? "3.0" : "2.0.0.0", digest)}));
    EXPECT_EQ(Update(md5 ? "2.0.0.0" : "1.0.0.0"), 1);
    EXPECT_EQ(Package(), content);
    ASSERT_EQ(checked_.size(), 1u);
    // Checked under a name of its own in the cache folder, then put in place.
    EXPECT_EQ(checked_[0], package_ + L".download");
    EXPECT_EQ(CacheFolder(), std::vector<std::string>{"pelwaRidor_app_view-rire.7z"});
  }
  const std::string settings = testing_support::ReadFile(DataFile("Set.ini"));
  EXPECT_EQ(settings.find("NewPatch"), std::string::npos) << settings;
  EXPECT_NE(settings.find("Language=1"), std::string::npos) << settings;
}

TEST_F(PackageUpdateTest, FailedDownloadsLeaveTheOldPackage) {
  const std::string good = Serve(kPackagePath, "GOOD 2.0.0.0 new package");
  Serve("/pkg/other.7z", "GOOD 2.0.0.0 other");
  Serve("/pkg/..", "GOOD 2.0.0.0 dots");
  Serve("/bad/pelwaRidor_app_view-rire.7z", "BAD unsigned package");
  struct Case {
    const char* name;
    std::string url;
    std::string digest;
    int result;
    int downloads;
  };
  const Case cases[] = {
      {"digest differs", server_.Url(kPackagePath), HexDigest("SHA1", "something else"), 0, 1},
      {"check refuses", server_.Url("/bad/pelwaRidor_app_view-rire.7z"), "", 0, 1},
      {"not found", server_.Url("/gone/pelwaRidor_app_view-rire.7z"), "", -1, 1},
      {"another file name", server_.Url("/pkg/other.7z"), "", 0, 0},
      {"no file name", server_.Url("/pkg/"), "", 0, 0},
      {"dots for a name", server_.Url("/pkg/.."), "", 0, 0},
      {"not http", "file:///etc/passwd", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    Answer(List({Offer("ETheme", c.url, "2.0.0.0", c.digest)}));
    EXPECT_EQ(Update(), c.result);
    EXPECT_EQ(Downloads(), c.downloads);
    EXPECT_EQ(Package(), "GOOD 1.0.0.0 old package");
    EXPECT_EQ(CacheFolder(), std::vector<std::string>{"pelwaRidor_app_view-rire.7z"});
  }
  // The good one still goes in afterwards.
  Answer(List({Offer("ETheme", server_.Url(kPackagePath), "2.0.0.0", good)}));
  EXPECT_EQ(Update(), 1);
  EXPECT_EQ(Package(), "GOOD 2.0.0.0 new package");
}

// A signed package is only as new as its own digest list says: an older one
// offered as newer (a rollback to a package with a mended fault) or one
// that is not the offered version never replaces the package in use, with
// or without an offered digest.
TEST_F(PackageUpdateTest, OnlyThePackagesOwnNewerVersionReplacesIt) {
  struct Case {
    const char* name;
    std::string content;  // its own version after "GOOD "
    std::string offered;
    bool digest;
  };
  const Case cases[] = {
      {"older, offered as newer", "GOOD 0.9.0.0 older package", "2.0.0.0", false},
      {"older, offered as newer, with its digest", "GOOD 0.9.0.0 older package", "2.0.0.0", true},
      {"the installed version again", "GOOD 1.0.0.0 same package", "2.0.0.0", true},
      {"newer, but not the offered one", "GOOD 3.0.0.0 other package", "2.0.0.0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    const std::string digest = Serve(kPackagePath, c.content);
    Answer(List({Offer("ETheme", server_.Url(kPackagePath), c.offered, c.digest ? digest : "")}));
    EXPECT_EQ(Update("1.0.0.0"), 0);
    EXPECT_EQ(Downloads(), 1);
    EXPECT_EQ(Package(), "GOOD 1.0.0.0 old package");
    EXPECT_EQ(CacheFolder(), std::vector<std::string>{"pelwaRidor_app_view-rire.7z"});
  }
  // An older offer after a newer one: the last offer is the one kept, and
  // it is older, so nothing is fetched.
  server_.ClearRequests();
  Serve(kPackagePath, "GOOD 2.0.0.0 new package");
  Serve("/old/pelwaRidor_app_view-rire.7z", "GOOD 0.9.0.0 older package");
  Answer(List({Offer("ETheme", server_.Url(kPackagePath), "2.0.0.0"),
               Offer("ETheme", server_.Url("/old/pelwaRidor_app_view-rire.7z"), "0.9.0.0")}));
  EXPECT_EQ(Update("1.0.0.0"), 0);
  EXPECT_EQ(Downloads(), 0);
  EXPECT_EQ(Package(), "GOOD 1.0.0.0 old package");
  // The same version written otherwise is the offered one.
  Answer(List({Offer("ETheme", server_.Url(kPackagePath), "2.0")}));
  EXPECT_EQ(Update("1.0.0.0"), 1);
  EXPECT_EQ(Package(), "GOOD 2.0.0.0 new package");
}

TEST_F(PackageUpdateTest, OnlyANewerPackageOfferIsFetched) {
  Serve(kPackagePath, "GOOD 9.0 new package");
  struct Case {
    const char* name;
    std::string answer;
    std::string current;
    int result;
  };
  const Case cases[] = {
      {"same version", List({Offer("ETheme", server_.Url(kPackagePath), "1.0.0.0")}), "1.0.0.0", 0},
      {"older version", List({Offer("ETheme", server_.Url(kPackagePath), "0.9")}), "1.0.0.0", 0},
      {"no package offer",
       List({Offer("Setup", server_.Url(kPackagePath), "9.0"), Offer("PcPatch", server_.Url(kPackagePath), "9.0")}),
       "0.0.0", 0},
      {"rejected", R"({"_Return":"E0001","_RejMessage":"busy","List":[]})", "0.0.0", 0},
      {"not JSON", "<html>", "0.0.0", 0},
      {"1,001 nested lists", R"({"_Return":"000000","List":)" + std::string(1001, '[') + std::string(1001, ']') + "}",
       "0.0.0", 0},
      {"cut short", List({Offer("ETheme", server_.Url(kPackagePath), "9.0")}).substr(0, 60), "0.0.0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    Answer(c.answer);
    EXPECT_EQ(Update(c.current), c.result);
    EXPECT_EQ(Downloads(), 0);
    EXPECT_EQ(Package(), "GOOD 1.0.0.0 old package");
  }
  // Without a verified package any offered version is newer.
  Serve(kPackagePath, "GOOD 0.0.1 new package");
  Answer(List({Offer("ETheme", server_.Url(kPackagePath), "0.0.1")}));
  EXPECT_EQ(Update("0.0.0"), 1);
}

TEST_F(PackageUpdateTest, NoAnswerOrNoServiceFetchesNothing) {
  server_.Set("POST", kQueryPath, {.status = 500, .body = "down"});
  EXPECT_EQ(Update(), -1);
  EXPECT_EQ(Downloads(), 0);

  // A shipped Set.ini without an update service: nothing is asked.
  testing_support::WriteFile(exeDir_.File("Set.ini"), "[Network]\nCaBundle=" + server_.CaFile() + "\n");
  g_programConfig.ResetForTesting();
  server_.ClearRequests();
  EXPECT_EQ(Update(), 0);
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(Package(), "GOOD 1.0.0.0 old package");
}

}  // namespace
