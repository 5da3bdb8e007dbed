// Opening and verifying offline packages that the test makes and signs with
// a key of its own, which the shipped Set.ini names.
#include "browser/package_contents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/client_exe_folder.h"
#include "support/temp_dir.h"
#include "support/test_package.h"
#include "win32/code_page.h"

namespace {

using testing_support::PackageSpec;
using Result = PackageOpening::Result;

class PackageContentsTest : public testing::Test {
 protected:
  PackageOpening Open(const PackageSpec& spec) {
    testing_support::WritePackage(path_, spec, signer_);
    return OpenAndVerifyPackage(win32::Utf8ToWideLossy(path_));
  }
  static std::string Text(const std::shared_ptr<const std::string>& bytes) { return bytes ? *bytes : "<none>"; }

  testing_support::PackageSigner signer_;
  testing_support::ClientExeFolder exe_{signer_.ShippedSettings()};
  testing_support::TempDir dir_;
  const std::string path_ = dir_.File("package.7z");
};

TEST_F(PackageContentsTest, ServesOnlyListedFilesWhoseBytesMatch) {
  PackageSpec spec;
  spec.version = "2.1.0.7";
  spec.files = {{"index.html", "<title>top</title>"},
                {"js/app.js", "var a = 1;"},
                {"css/site.css", "body{}"},
                {"empty.txt", ""},
                {"\xE4\xB8\xAD/name with blank.png", "png"},
                {"changed.js", "changed"}};
  spec.listedDigests = {{"changed.js", testing_support::Md5Hex("original")},
                        {"css/site.css", [] {
                           std::string upper = testing_support::Md5Hex("body{}");
                           for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                           return upper;
                         }()}};
  spec.listedOnly = {"missing.js"};
  const PackageOpening opening = Open(spec);
  ASSERT_EQ(opening.result, Result::Verified) << opening.reason;
  const PackageContents& contents = *opening.contents;
  EXPECT_EQ(contents.Version(), L"2.1.0.7");
  EXPECT_EQ(contents.ListedCount(), 7u);
  EXPECT_EQ(contents.ServedCount(), 5u);
  EXPECT_EQ(Text(contents.Find("index.html")), "<title>top</title>");  // at the top of the package
  EXPECT_EQ(Text(contents.Find("js/app.js")), "var a = 1;");
  EXPECT_EQ(Text(contents.Find("css/site.css")), "body{}");  // digest in upper case
  EXPECT_EQ(Text(contents.Find("empty.txt")), "");
  EXPECT_EQ(Text(contents.Find("\xE4\xB8\xAD/name with blank.png")), "png");
  EXPECT_EQ(contents.Find("changed.js"), nullptr);
  EXPECT_EQ(contents.Find("missing.js"), nullptr);
  EXPECT_EQ(contents.Find("qn_digest.txt"), nullptr);  // in the archive, not listed
  EXPECT_EQ(contents.Find("/index.html"), nullptr);
  EXPECT_EQ(contents.Find("JS/APP.JS"), nullptr);
}

TEST_F(PackageContentsTest, PathListedTwiceKeepsItsFirstDigest) {
  PackageSpec spec;
  spec.files = {{"a.js", "first"}};
  spec.digestText = "{\"version\":\"1.0\",\"source\":[{\"url\":\"a.js\",\"digest\":\"" +
                    testing_support::Md5Hex("first") + "\"},{\"url\":\"a.js\",\"digest\":\"" +
                    testing_support::Md5Hex("second") + "\"}]}";
  const PackageOpening opening = Open(spec);
  ASSERT_EQ(opening.result, Result::Verified);
  EXPECT_EQ(Text(opening.contents->Find("a.js")), "first");
}

TEST_F(PackageContentsTest, PackagesThatFailAreNeverVerified) {
  struct Case {
    const char* name;
    PackageSpec spec;
    Result result;
  };
  PackageSpec good;
  good.files = {{"index.html", "<p>x</p>"}};
  auto with = [&](auto change) {
    PackageSpec spec = good;
    change(spec);
    return spec;
  };
  const Case cases[] = {
      {"bad signature", with([](PackageSpec& s) { s.badSignature = true; }), Result::Refused},
      {"digest not JSON", with([](PackageSpec& s) { s.digestText = "version=1"; }), Result::Refused},
      {"digest an array", with([](PackageSpec& s) { s.digestText = "[1,2]"; }), Result::Refused},
      {"version a number", with([](PackageSpec& s) { s.digestText = "{\"version\":1,\"source\":[]}"; }),
       Result::Refused},
      {"source no array", with([](PackageSpec& s) { s.digestText = "{\"version\":\"1\",\"source\":{}}"; }),
       Result::Refused},
      {"digest cut short", with([](PackageSpec& s) { s.digestText = "{\"version\":\"1\",\"source\":[{\"url\""; }),
       Result::Refused},
      {"digest nested past the depth limit",
       with([](PackageSpec& s) {
         s.digestText = "{\"version\":\"1\",\"source\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
       }),
       Result::Refused},
      {"digest a number",
       with([](PackageSpec& s) { s.digestText = "{\"version\":\"1\",\"source\":[{\"url\":\"a\",\"digest\":5}]}"; }),
       Result::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PackageOpening opening = Open(c.spec);
    EXPECT_EQ(opening.result, c.result) << opening.reason;
    EXPECT_EQ(opening.contents, nullptr);
    EXPECT_FALSE(opening.reason.empty());
  }
}

TEST_F(PackageContentsTest, ArchivesThatCannotBeReadAreUnreadable) {
  PackageSpec spec;
  for (int i = 0; i < 40; ++i) spec.files.push_back({"f" + std::to_string(i) + ".js", std::string(5000, 'a' + i % 26)});
  testing_support::WritePackage(path_, spec, signer_);
  ASSERT_EQ(OpenAndVerifyPackage(win32::Utf8ToWideLossy(path_)).result, Result::Verified);

  const auto size = std::filesystem::file_size(path_);
  for (const auto cut : {size - 1, size / 2, std::uintmax_t{40}, std::uintmax_t{0}}) {
    SCOPED_TRACE("cut to " + std::to_string(cut));
    testing_support::WritePackage(path_, spec, signer_);
    std::filesystem::resize_file(path_, cut);
    const PackageOpening opening = OpenAndVerifyPackage(win32::Utf8ToWideLossy(path_));
    EXPECT_EQ(opening.result, Result::Unreadable);
    EXPECT_EQ(opening.contents, nullptr);
  }
  EXPECT_EQ(OpenAndVerifyPackage(win32::Utf8ToWideLossy(dir_.File("absent.7z"))).result, Result::Unreadable);
  testing_support::WriteFile(path_, "not an archive at all");
  EXPECT_EQ(OpenAndVerifyPackage(win32::Utf8ToWideLossy(path_)).result, Result::Unreadable);
  // Signed files missing.
  testing_support::Write7z(path_, {{"index.html", "x"}});
  EXPECT_EQ(OpenAndVerifyPackage(win32::Utf8ToWideLossy(path_)).result, Result::Unreadable);
}

TEST_F(PackageContentsTest, AnotherKeysSignatureIsRefused) {
  testing_support::PackageSigner stranger;
  PackageSpec spec;
  spec.files = {{"index.html", "x"}};
  testing_support::WritePackage(path_, spec, stranger);
  EXPECT_EQ(OpenAndVerifyPackage(win32::Utf8ToWideLossy(path_)).result, Result::Refused);
}

}  // namespace
