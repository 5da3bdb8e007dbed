// 7z archives read into memory: written by libarchive and by
// Debian's 7z program with the filters a package may use.
#include "sevenzip/memory_disk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_package.h"

namespace {

using sevenzip::MemoryDisk;

// NormalizeEntryPath drops a leading "./" or "/" and turns backslashes into slashes, but gives ""
// for any name with a ".." or "." segment, an empty segment, or nothing left after the prefix.
TEST(MemoryDiskTest, EntryPathsAreNormalised) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "index.html"},
      {"./js/app.js", "js/app.js"},
      {"/abs/x.css", "abs/x.css"},
      {"dir\\win.js", "dir/win.js"},
      {"a/../b", ""},
      {"a//b", ""},
      {"./", ""},
      {"..", ""},
      {"a/./b", ""},
  };
  // The entry name is streamed after a failed check so the report shows which case failed.
  for (const auto& [name, path] : cases) EXPECT_EQ(sevenzip::NormalizeEntryPath(name), path) << name;
}

// The archive holds five entries but only four names: the first "index.html" is the one kept.
TEST(MemoryDiskTest, ReadsEveryFileOfALibarchive7z) {
  testing_support::TempDir dir;
  const std::string path = dir.File("a.7z");
  // 300000 bytes makes the file much larger than the other entries.
  const std::string big(300000, 'x');
  testing_support::Write7z(path, {{"index.html", "<p>top</p>"},
                                  {"js/app.js", "app"},
                                  {"empty", ""},
                                  {"big.bin", big},
                                  {"index.html", "second copy"}});
  std::string error;
  // {} takes the default limits; on failure the result is null and `error` says why.
  const auto disk = MemoryDisk::ExtractToMemoryDisk(path, {}, error);
  ASSERT_TRUE(disk) << error;
  EXPECT_EQ(disk->FileCount(), 4u);
  EXPECT_EQ(*disk->Find("index.html"), "<p>top</p>");
  EXPECT_EQ(*disk->Find("js/app.js"), "app");
  EXPECT_EQ(*disk->Find("empty"), "");
  EXPECT_EQ(*disk->Find("big.bin"), big);
  // "js" exists only as the folder of "js/app.js", so it is not a file and Find gives nullptr.
  EXPECT_EQ(disk->Find("js"), nullptr);
  EXPECT_EQ(disk->Find("nothing"), nullptr);
}

// Each pass packs the same folder with the 7z program using one compression method or filter
// chain, then reads it back.
TEST(MemoryDiskTest, ReadsThe7zProgramsFilters) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir.File("in/js"));
  std::string code;
  // Every seventh byte is 0xE8 (the x86 call opcode) and the rest run through i % 251, so the BCJ
  // filters have calls to rewrite.
  for (int i = 0; i < 20000; ++i) code += static_cast<char>(i % 7 == 0 ? 0xE8 : i % 251);  // x86 calls for BCJ
  testing_support::WriteFile(dir.File("in/index.html"), "<title>t</title>");
  testing_support::WriteFile(dir.File("in/js/app.js"), code);
  for (const std::vector<std::string>& method : {std::vector<std::string>{"-m0=LZMA2"},
                                                 {"-mf=BCJ2", "-m0=LZMA"},
                                                 {"-mf=BCJ", "-m0=LZMA2"},
                                                 {"-m0=PPMd"},
                                                 {"-m0=Copy"}}) {
    // Failures inside the loop are labelled with the method option.
    SCOPED_TRACE(method.back());
    // substr(4) drops "-m0=", so "-m0=PPMd" gives "pPPMd.7z".
    const std::string archive = dir.File("p" + method.back().substr(4) + ".7z");
    ASSERT_TRUE(testing_support::Pack7z(archive, dir.File("in"), method));
    std::string error;
    const auto disk = MemoryDisk::ExtractToMemoryDisk(archive, {}, error);
    ASSERT_TRUE(disk) << error;
    // Asserted before the dereference below so a missing entry fails the test instead of crashing
    // it.
    ASSERT_TRUE(disk->Find("js/app.js"));
    EXPECT_EQ(*disk->Find("js/app.js"), code);
    EXPECT_EQ(*disk->Find("index.html"), "<title>t</title>");
  }
}

// `wants` is asked about each file with its header size and can refuse it; `stopAfter` ends
// reading after that many files are kept.
TEST(MemoryDiskTest, ReadsOnlyTheWantedFilesAndStopsWhenAsked) {
  testing_support::TempDir dir;
  const std::string path = dir.File("a.7z");
  testing_support::Write7z(path, {{"a", "1"}, {"b/c", "22"}, {"d", "333"}, {"b/c", "second"}, {"e", "4444"}});
  std::vector<std::pair<std::string, std::uint64_t>> offered;
  std::string error;
  auto disk = MemoryDisk::ExtractToMemoryDisk(path, {}, error,
                                              {.wants = [&offered](const std::string& name, std::uint64_t size) {
                                                offered.emplace_back(name, size);
                                                // Only "d" is refused, so "a", "b/c" and "e" are
                                                // kept.
                                                return name != "d";
                                              }});
  ASSERT_TRUE(disk) << error;
  // Each file once, with its header's size; a second entry of a name read
  // already is not offered.
  EXPECT_EQ(offered, (std::vector<std::pair<std::string, std::uint64_t>>{{"a", 1}, {"b/c", 2}, {"d", 3}, {"e", 4}}));
  EXPECT_EQ(disk->FileCount(), 3u);
  EXPECT_EQ(disk->Find("d"), nullptr);
  EXPECT_EQ(*disk->Find("b/c"), "22");
  // 1 + 2 + 4 bytes from "a", "b/c" and "e".
  EXPECT_EQ(disk->TotalBytes(), 7u);

  offered.clear();
  // Here "a" is refused, "b/c" and "d" are kept, and reading stops at two kept files.
  disk = MemoryDisk::ExtractToMemoryDisk(path, {}, error,
                                         {.wants =
                                              [&offered](const std::string& name, std::uint64_t size) {
                                                offered.emplace_back(name, size);
                                                return name != "a";
                                              },
                                          .stopAfter = 2});
  ASSERT_TRUE(disk) << error;
  EXPECT_EQ(disk->FileCount(), 2u);
  EXPECT_EQ(*disk->Find("d"), "333");
  // Offered: "a", "b/c" and "d"; the second "b/c" comes after "d" and is not offered either.
  EXPECT_EQ(offered.size(), 3u);  // "e" is never reached
}

// The two files together unpack to 2000 bytes, so a 2000-byte cap passes and 1999 fails, and two
// files pass maxFiles 2 but not 1.
TEST(MemoryDiskTest, RefusesWhatPassesTheLimitsOrIsNo7z) {
  testing_support::TempDir dir;
  const std::string path = dir.File("a.7z");
  testing_support::Write7z(path, {{"a", std::string(1000, 'a')}, {"b", std::string(1000, 'b')}});
  std::string error;
  EXPECT_TRUE(MemoryDisk::ExtractToMemoryDisk(path, {.maxTotalBytes = 2000, .maxFiles = 2}, error));
  EXPECT_FALSE(MemoryDisk::ExtractToMemoryDisk(path, {.maxTotalBytes = 1999, .maxFiles = 2}, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(MemoryDisk::ExtractToMemoryDisk(path, {.maxTotalBytes = 2000, .maxFiles = 1}, error));
  // Unpacking to more than a hundred times the archive's size (past the
  // floor) is refused from the header, whatever is wanted of it.
  testing_support::Write7z(path, {{"small", "s"}, {"runs", std::string(std::size_t{4} << 20, 'r')}});
  // Below 40000 bytes, 4 MiB + 1 byte unpacked is more than a hundred times the archive's size.
  ASSERT_LT(std::filesystem::file_size(path), std::uintmax_t{40000});
  EXPECT_FALSE(MemoryDisk::ExtractToMemoryDisk(path, {}, error));
  EXPECT_NE(error.find("more than allowed"), std::string::npos) << error;
  EXPECT_FALSE(MemoryDisk::ExtractToMemoryDisk(
      path, {}, error, {.wants = [](const std::string& name, std::uint64_t) { return name == "small"; }}));
  // With a ratio cap of 100000 the same archive opens.
  EXPECT_TRUE(MemoryDisk::ExtractToMemoryDisk(path, {.maxRatio = 100000}, error)) << error;
  // A floor of 5 MiB is above the 4 MiB + 1 byte unpacked total, so the ratio is not checked.
  EXPECT_TRUE(MemoryDisk::ExtractToMemoryDisk(path, {.ratioFloorBytes = std::uint64_t{5} << 20}, error)) << error;
  EXPECT_FALSE(MemoryDisk::ExtractToMemoryDisk(
      path, {.maxTotalBytes = std::uint64_t{4} << 20, .ratioFloorBytes = std::uint64_t{5} << 20}, error));
  // A zip's local header signature, not a 7z one.
  testing_support::WriteFile(path, "PK\x03\x04 a zip is no package");
  EXPECT_FALSE(MemoryDisk::ExtractToMemoryDisk(path, {}, error));
  EXPECT_FALSE(MemoryDisk::ExtractToMemoryDisk(dir.File("absent.7z"), {}, error));
}

// The header block is bounded before the reader parses it: as stored, and
// for a packed header as it unpacks; a start header that points outside the
// file is refused.
TEST(MemoryDiskTest, RefusesAHeaderBlockLargerThanAllowed) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir.File("in"));
  testing_support::WriteFile(dir.File("in/a.txt"), "a");
  // Two thousand empty files make a large header block while the data stays tiny.
  for (int i = 0; i < 2000; ++i) testing_support::WriteFile(dir.File("in/file" + std::to_string(i)), "");
  const std::string packed = dir.File("packed.7z");
  const std::string plain = dir.File("plain.7z");
  // -mhc=on compresses the header block; -mhc=off stores it as it is.
  ASSERT_TRUE(testing_support::Pack7z(packed, dir.File("in"), {"-mhc=on"}));
  ASSERT_TRUE(testing_support::Pack7z(plain, dir.File("in"), {"-mhc=off"}));
  const auto storedHeader = [](const std::string& path) {
    const std::string bytes = testing_support::ReadFile(path);
    std::uint64_t size = 0;
    // Reads the little-endian 64-bit value at bytes 20 to 27, the next header's size in a 7z start
    // header.
    for (int i = 7; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(bytes[20 + i]);
    return size;
  };
  const std::uint64_t packedStored = storedHeader(packed);
  const std::uint64_t plainStored = storedHeader(plain);
  // The packed header is much smaller on disk than as it unpacks, which is
  // near the plain one's size.
  ASSERT_LT(packedStored * 4, plainStored);
  // Each case opens one archive with maxHeaderBytes set and says whether it should open.
  struct Case {
    const std::string* path;
    std::uint64_t maxHeaderBytes;
    bool opens;
  } cases[] = {
      {&plain, plainStored, true},
      {&plain, plainStored - 1, false},
      {&packed, plainStored, true},
      {&packed, packedStored, false},  // stored within the cap, unpacks past it
  };
  // A refusal for the header must name the header in its message.
  for (const Case& c : cases) {
    std::string error;
    const bool opened =
        MemoryDisk::ExtractToMemoryDisk(*c.path, {.maxHeaderBytes = c.maxHeaderBytes}, error) != nullptr;
    EXPECT_EQ(opened, c.opens) << *c.path << " " << c.maxHeaderBytes << ": " << error;
    if (!c.opens) {
      EXPECT_NE(error.find("header"), std::string::npos) << error;
    }
  }
  // A start header whose header lies past the end of the file, or is
  // larger than the cap, is refused before anything is read from there.
  std::string bytes = testing_support::ReadFile(plain);
  // Byte 19 is the top byte of the 64-bit next header offset and byte 27 the top byte of its size;
  // 0x7f makes each huge.
  for (const auto& [at, value] : {std::pair{19, 0x7f}, std::pair{27, 0x7f}}) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(value);
    // Each pass writes a copy of the original bytes with one byte changed, so the two changes are
    // tested apart.
    testing_support::WriteFile(plain, changed);
    std::string error;
    EXPECT_FALSE(MemoryDisk::ExtractToMemoryDisk(plain, {}, error));
    EXPECT_NE(error.find("header"), std::string::npos) << error;
  }
}

}  // namespace
