// The process's offline package: what is served after the opening and the
// update, for a cached package that is good, broken or missing and an
// update that installs a good package, offers a broken one or offers none.
#include "browser/offline_package.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/client_exe_folder.h"
#include "support/temp_dir.h"
#include "support/test_package.h"
#include "win32/code_page.h"

namespace {

using testing_support::PackageSpec;

PackageSpec Version(const std::string& version) {
  PackageSpec spec;
  spec.version = version;
  spec.files = {{"index.html", "<title>" + version + "</title>"}};
  return spec;
}

class OfflinePackageTest : public testing::Test {
 protected:
  enum class Cached { Good, Broken, BadSignature, LargeFirst, Missing };
  enum class Offer { None, Good, Broken };

  void WriteCached(Cached cached) {
    if (cached == Cached::Good) testing_support::WritePackage(path_, Version("1.0.0.0"), signer_);
    if (cached == Cached::Broken) testing_support::WriteFile(path_, "7z but not really");
    if (cached == Cached::BadSignature) {
      PackageSpec spec = Version("1.0.0.0");
      spec.badSignature = true;
      testing_support::WritePackage(path_, spec, signer_);
    }
    if (cached == Cached::LargeFirst) WriteLargeFirst();
  }
  // A good package packed solid by the 7z program whose first entry is 1 MiB
  // that does not compress, right before the signed files (its page lies in
  // a folder, after them): an archive reader that skips that entry to reach
  // the signed files loses its place in the solid block.
  void WriteLargeFirst() {
    PackageSpec spec;
    spec.version = "1.5.0.0";
    std::mt19937 random(7);
    std::string noise(1 << 20, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    spec.files = {{"big.bin", noise}, {"web/index.html", "<title>1.5.0.0</title>"}};
    const std::string folder = dir_.File("large-first");
    testing_support::WritePackageFolder(folder, spec, signer_);
    ASSERT_TRUE(testing_support::Pack7z(path_, folder, {"-ms=on"}));
  }
  // Stands for the update: puts the offered file beside the package, lets
  // the check decide, and installs it as the update does.
  COfflinePackage::Updater Updater(Offer offer) {
    if (offer == Offer::None) return nullptr;
    return [this, offer](const std::wstring& current, const std::wstring& packagePath, const PackageCheck& check) {
      versionsAsked_.push_back(win32::WideToUtf8(current));
      const std::string download = win32::NativePath(packagePath) + ".download";
      if (offer == Offer::Good) {
        testing_support::WritePackage(download, Version("2.0.0.0"), signer_);
      } else {
        testing_support::WritePackage(
            download,
            [] {
              PackageSpec spec = Version("2.0.0.0");
              spec.badSignature = true;
              return spec;
            }(),
            signer_);
      }
      std::wstring version;
      if (!check(win32::Utf8ToWideLossy(download), version)) {
        std::remove(download.c_str());
        return 0;
      }
      // The check hands back the version the package's signed list names.
      versionsChecked_.push_back(win32::WideToUtf8(version));
      return std::rename(download.c_str(), win32::NativePath(packagePath).c_str()) == 0 ? 1 : 0;
    };
  }
  // The page the package serves, or "" when it serves none.
  static std::string Served(const std::shared_ptr<const PackageContents>& contents) {
    if (!contents) return "";
    const auto page = contents->Find("index.html");
    return page ? *page : "<no index.html>";
  }

  testing_support::PackageSigner signer_;
  testing_support::ClientExeFolder exe_{signer_.ShippedSettings()};
  testing_support::TempDir dir_;
  const std::string path_ = dir_.File("pelwaRidor_app_view-rire.7z");
  std::vector<std::string> versionsAsked_;
  std::vector<std::string> versionsChecked_;
};

TEST_F(OfflinePackageTest, ServesWhatTheOpeningAndTheUpdateLeave) {
  struct Case {
    const char* name;
    Cached cached;
    Offer offer;
    std::string served;
    std::string askedWith;  // the version the update was asked with
    std::string version;
    std::string fileTitle;  // the package file's page afterwards, "" when gone
  };
  const Case cases[] = {
      {"good, no update", Cached::Good, Offer::None, "<title>1.0.0.0</title>", "", "1.0.0.0", "1.0.0.0"},
      {"good, newer", Cached::Good, Offer::Good, "<title>2.0.0.0</title>", "1.0.0.0", "2.0.0.0", "2.0.0.0"},
      {"good, broken offer", Cached::Good, Offer::Broken, "<title>1.0.0.0</title>", "1.0.0.0", "1.0.0.0", "1.0.0.0"},
      // What cannot be read is kept (the fault may be the reader's); what
      // fails its verification goes.
      {"broken, no update", Cached::Broken, Offer::None, "", "", "0.0.0", "0.0.0"},
      {"bad signature, no update", Cached::BadSignature, Offer::None, "", "", "0.0.0", ""},
      {"large first entry, no update", Cached::LargeFirst, Offer::None, "<no index.html>", "", "1.5.0.0", "1.5.0.0"},
      {"broken, newer", Cached::Broken, Offer::Good, "<title>2.0.0.0</title>", "0.0.0", "2.0.0.0", "2.0.0.0"},
      {"missing, broken offer", Cached::Missing, Offer::Broken, "", "0.0.0", "0.0.0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path_.c_str());
    versionsAsked_.clear();
    versionsChecked_.clear();
    WriteCached(c.cached);
    auto package = std::make_shared<COfflinePackage>(win32::Utf8ToWideLossy(path_), Updater(c.offer));
    std::shared_ptr<const PackageContents> contents;
    EXPECT_FALSE(package->TryGet(contents));
    std::string early = "not called";
    package->WhenReady([&early](std::shared_ptr<const PackageContents> ready) { early = Served(ready); });
    package->Start();
    package->Start();  // once only
    ASSERT_TRUE(package->WaitReady(10000));
    EXPECT_EQ(early, c.served);
    ASSERT_TRUE(package->TryGet(contents));
    EXPECT_EQ(Served(contents), c.served);
    std::string late = "not called";
    package->WhenReady([&late](std::shared_ptr<const PackageContents> ready) { late = Served(ready); });
    EXPECT_EQ(late, c.served);
    EXPECT_EQ(win32::WideToUtf8(package->Version()), c.version);
    EXPECT_EQ(versionsAsked_, c.askedWith.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.askedWith});
    EXPECT_EQ(versionsChecked_,
              c.offer == Offer::Good ? std::vector<std::string>{"2.0.0.0"} : std::vector<std::string>{});
    if (c.fileTitle.empty()) {
      EXPECT_FALSE(testing_support::FileExists(path_));
    } else {
      ASSERT_TRUE(testing_support::FileExists(path_));
      EXPECT_NE(testing_support::ReadFile(path_).size(), 0u);
      auto reopened = std::make_shared<COfflinePackage>(win32::Utf8ToWideLossy(path_), nullptr);
      reopened->Start();
      ASSERT_TRUE(reopened->WaitReady(10000));
      EXPECT_EQ(win32::WideToUtf8(reopened->Version()), c.fileTitle);
    }
    EXPECT_FALSE(testing_support::FileExists(path_ + ".download"));
  }
}

}  // namespace
