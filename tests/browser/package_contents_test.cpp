// Opening and verifying offline packages that the test makes and signs with
// a key of its own, which the shipped Set.ini names.
#include "browser/package_contents.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "sevenzip/memory_disk.h"
#include "support/client_exe_folder.h"
#include "support/in_child.h"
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
  // Opens the package in a child, so that its peak memory is its own: 0 when
  // it is refused for `reason` within 64 MiB of growth; 1: opened, 2: another
  // reason, 3: took the memory.
  int RefusedInChildWithin64MiB(const std::string& reason) {
    return testing_support::InChild([&] {
      rusage before{};
      getrusage(RUSAGE_SELF, &before);
      const PackageOpening opening = OpenAndVerifyPackage(win32::Utf8ToWideLossy(path_));
      rusage after{};
      getrusage(RUSAGE_SELF, &after);
      if (opening.result == Result::Verified || opening.contents) return 1;
      // ru_maxrss is in KiB.
      if (after.ru_maxrss - before.ru_maxrss > 64 * 1024) return 3;
      if (opening.reason.find(reason) == std::string::npos) return 2;
      return 0;
    });
  }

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
      {"digest nested past the depth limit", with([](PackageSpec& s) {
         s.digestText = "{\"version\":\"1\",\"source\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
       }),
       Result::Refused},
      {"digest a number",
       with([](PackageSpec& s) { s.digestText = "{\"version\":\"1\",\"source\":[{\"url\":\"a\",\"digest\":5}]}"; }),
       Result::Refused},
      {"size not a whole number", with([](PackageSpec& s) {
         s.digestText = "{\"version\":\"1\",\"source\":[{\"url\":\"a\",\"digest\":\"0\",\"size\":-1}]}";
       }),
       Result::Refused},
      {"size a text", with([](PackageSpec& s) {
         s.digestText = "{\"version\":\"1\",\"source\":[{\"url\":\"a\",\"digest\":\"0\",\"size\":\"5\"}]}";
       }),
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

// A file is unpacked only when the list gives it the size the archive's
// header does; the list need not give sizes.
TEST_F(PackageContentsTest, AListedFileOfAnotherSizeThanListedIsLeftOut) {
  PackageSpec spec;
  spec.files = {{"index.html", "<p>0123456789</p>"}, {"js/app.js", "var a;"}, {"big.js", "var b = 2;"}};
  spec.listedSizes = {{"index.html", 17}, {"big.js", 4}};
  const PackageOpening opening = Open(spec);
  ASSERT_EQ(opening.result, Result::Verified) << opening.reason;
  EXPECT_EQ(Text(opening.contents->Find("index.html")), "<p>0123456789</p>");
  EXPECT_EQ(Text(opening.contents->Find("js/app.js")), "var a;");
  EXPECT_EQ(opening.contents->Find("big.js"), nullptr);
  EXPECT_EQ(opening.contents->ListedCount(), 3u);
}

// A file the signed list does not name is never unpacked: one whose stored
// bytes were changed, so that unpacking it fails its check sum, does not
// keep the package from opening.
TEST_F(PackageContentsTest, AFileTheListDoesNotNameIsNeverUnpacked) {
  PackageSpec spec;
  spec.files = {{"index.html", "<p>listed</p>"}};
  const std::string folder = dir_.File("unlisted");
  testing_support::WritePackageFolder(folder, spec, signer_);
  const std::string extra = "EXTRA-" + std::string(4000, 'e') + "-END";
  testing_support::WriteFile(folder + "/extra.bin", extra);
  // Stored, one file per block: the extra file's bytes lie in the archive
  // as they are.
  ASSERT_TRUE(testing_support::Pack7z(path_, folder, {"-m0=Copy", "-ms=off"}));
  std::string archive = testing_support::ReadFile(path_);
  const std::size_t at = archive.find("EXTRA-");
  ASSERT_NE(at, std::string::npos);
  archive[at + 100] = 'X';
  testing_support::WriteFile(path_, archive);
  std::string error;
  ASSERT_FALSE(sevenzip::MemoryDisk::ExtractToMemoryDisk(path_, {}, error)) << "the change is not noticed";

  const PackageOpening opening = OpenAndVerifyPackage(win32::Utf8ToWideLossy(path_));
  ASSERT_EQ(opening.result, Result::Verified) << opening.reason;
  EXPECT_EQ(Text(opening.contents->Find("index.html")), "<p>listed</p>");
  EXPECT_EQ(opening.contents->Find("extra.bin"), nullptr);
}

// A solid package whose first entry is 1 MiB that does not compress, right
// before the signed files (the page lies in a folder, after them): reading
// the signed files first passes over it, which the archive reader must not
// do by skipping (Debian 12's then reports the good archive as truncated).
TEST_F(PackageContentsTest, ASolidPackageWhoseFirstEntryIsLargeOpens) {
  PackageSpec spec;
  std::mt19937 random(11);
  std::string noise(1 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  spec.files = {{"big.bin", noise}, {"web/index.html", "<p>after</p>"}};
  const std::string folder = dir_.File("large-first");
  testing_support::WritePackageFolder(folder, spec, signer_);
  ASSERT_TRUE(testing_support::Pack7z(path_, folder, {"-ms=on"}));
  const PackageOpening opening = OpenAndVerifyPackage(win32::Utf8ToWideLossy(path_));
  ASSERT_EQ(opening.result, Result::Verified) << opening.reason;
  EXPECT_EQ(Text(opening.contents->Find("big.bin")), noise);
  EXPECT_EQ(Text(opening.contents->Find("web/index.html")), "<p>after</p>");
}

// A signed package whose archive names a file of 256 MiB of zeros (about
// 60 KB packed) is refused from its header: the opening never takes the
// memory the file claims. Measured in a child, by the growth of its peak
// resident size.
TEST_F(PackageContentsTest, AnArchiveBombIsRefusedBeforeItIsUnpacked) {
  PackageSpec spec;
  spec.files = {{"index.html", "<p>bomb</p>"}};
  const std::string folder = dir_.File("bomb");
  testing_support::WritePackageFolder(folder, spec, signer_);
  constexpr std::uintmax_t kZeros = std::uintmax_t{256} << 20;
  testing_support::WriteFile(folder + "/zeros.bin", "");
  std::filesystem::resize_file(folder + "/zeros.bin", kZeros);  // a hole: no disk is used
  ASSERT_TRUE(testing_support::Pack7z(path_, folder, {"-mx1"}));
  ASSERT_LT(std::filesystem::file_size(path_), kZeros / 1000);

  EXPECT_EQ(RefusedInChildWithin64MiB("more than allowed"), 0) << "1: opened, 2: another reason, 3: took the memory";
}

// A package of a million empty entries (about 300 KB, its header packed)
// would cost the archive reader over 100 MB before any entry could be
// counted: it is refused from the size its header unpacks to, before the
// reader sees it. Made in a child, so the writer's own memory stays there.
TEST_F(PackageContentsTest, AMillionEntriesAreRefusedBeforeTheReaderParsesThem) {
  const int made = testing_support::InChild([this] {
    std::vector<testing_support::PackageEntry> entries(1000000);
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].path = std::to_string(i);
    testing_support::Write7z(path_, entries);
    return 0;
  });
  ASSERT_EQ(made, 0);
  ASSERT_LT(std::filesystem::file_size(path_), std::uintmax_t{1} << 20);

  EXPECT_EQ(RefusedInChildWithin64MiB("header unpacks to more than allowed"), 0)
      << "1: opened, 2: another reason, 3: took the memory";
}

TEST_F(PackageContentsTest, AnotherKeysSignatureIsRefused) {
  testing_support::PackageSigner stranger;
  PackageSpec spec;
  spec.files = {{"index.html", "x"}};
  testing_support::WritePackage(path_, spec, stranger);
  EXPECT_EQ(OpenAndVerifyPackage(win32::Utf8ToWideLossy(path_)).result, Result::Refused);
}

}  // namespace
