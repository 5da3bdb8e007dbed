// The offline package's update against a loopback update service: which
// offers are downloaded, and that only a download that passes the offered
// digest and the package check replaces the package in use.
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
  return R"({"vType":")" + type + R"(","url":")" + url + R"(","version":")" + version + R"(","sha1digest":")" +
         digest + "\"}";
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
    testing_support::WriteFile(win32::NativePath(package_), "GOOD old package");
  }
  // The check passes files that begin with "GOOD" and notes what it saw.
  int Update(const std::string& currentVersion = "1.0.0.0") {
    checked_.clear();
    return Updata_H5_7Z(win32::Utf8ToWideLossy(currentVersion), package_, [this](const std::wstring& path) {
      checked_.push_back(path);
      return testing_support::ReadFile(win32::NativePath(path)).rfind("GOOD", 0) == 0;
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
    const std::string content = md5 ? "GOOD second" : "GOOD new package";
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
  const std::string good = Serve(kPackagePath, "GOOD new package");
  Serve("/pkg/other.7z", "GOOD other");
  Serve("/pkg/..", "GOOD dots");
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
    EXPECT_EQ(Package(), "GOOD old package");
    EXPECT_EQ(CacheFolder(), std::vector<std::string>{"pelwaRidor_app_view-rire.7z"});
  }
  // The good one still goes in afterwards.
  Answer(List({Offer("ETheme", server_.Url(kPackagePath), "2.0.0.0", good)}));
  EXPECT_EQ(Update(), 1);
  EXPECT_EQ(Package(), "GOOD new package");
}

TEST_F(PackageUpdateTest, OnlyANewerPackageOfferIsFetched) {
  Serve(kPackagePath, "GOOD new package");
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
    EXPECT_EQ(Package(), "GOOD old package");
  }
  // Without a verified package any offered version is newer.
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
  EXPECT_EQ(Package(), "GOOD old package");
}

}  // namespace
