#include "win32/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "win32/text_file.h"

using namespace std::string_literals;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

class ProfileTest : public testing::Test {
 protected:
  std::wstring Ini() const { return dir_.wpath() + L"test.ini"; }
  std::string IniPath() const { return dir_.File("test.ini"); }
  std::wstring Read(const wchar_t* section, const wchar_t* key, unsigned width = 256,
                    const wchar_t* def = L"<def>") {
    return win32::GetPrivateProfileStringW(section, key, def, width, Ini());
  }
  TempDir dir_;
};

TEST_F(ProfileTest, MissingFileGivesDefault) {
  EXPECT_EQ(Read(L"S", L"K"), L"<def>");
  EXPECT_EQ(win32::GetPrivateProfileIntW(L"S", L"K", 42, Ini()), 42u);
}

TEST_F(ProfileTest, NamesMatchWithoutCaseAndValuesAreTrimmedAndUnquoted) {
  WriteFile(IniPath(),
            "[Main Site]\r\n"
            "  Url =  https://a.example/x  \r\n"
            "quoted=\"  spaced \"\r\n"
            "single='v'\r\n"
            "mixed=\"v'\r\n"
            "empty=\r\n"
            "noequals\r\n");
  EXPECT_EQ(Read(L"main site", L"URL"), L"https://a.example/x");
  EXPECT_EQ(Read(L"MAIN SITE", L"quoted"), L"  spaced ");
  EXPECT_EQ(Read(L"Main Site", L"single"), L"v");
  EXPECT_EQ(Read(L"Main Site", L"mixed"), L"\"v'");
  EXPECT_EQ(Read(L"Main Site", L"empty"), L"");
  EXPECT_EQ(Read(L"Main Site", L"noequals"), L"");
  EXPECT_EQ(Read(L"Main Site", L"absent"), L"<def>");
  EXPECT_EQ(Read(L"Other", L"Url"), L"<def>");
}

TEST_F(ProfileTest, ValueIsCutToWidthMinusOne) {
  WriteFile(IniPath(), "[S]\nk=abcdefghij\n");
  EXPECT_EQ(Read(L"S", L"k", 5), L"abcd");
  EXPECT_EQ(Read(L"S", L"k", 1), L"");
  EXPECT_EQ(Read(L"S", L"k", 0), L"");
  EXPECT_EQ(Read(L"S", L"missing", 3, L"defgh"), L"de");
}

TEST_F(ProfileTest, FirstSectionAndFirstKeyWin) {
  WriteFile(IniPath(), "[S]\nk=1\nk=2\n[s]\nk=3\nj=4\n");
  EXPECT_EQ(Read(L"S", L"k"), L"1");
  EXPECT_EQ(Read(L"S", L"j"), L"<def>");
}

TEST_F(ProfileTest, Numbers) {
  WriteFile(IniPath(), "[N]\na=70000\nb=-5\nc= 12abc\nd=abc\ne=\nf=0x1F\ng=+7\n");
  struct Case {
    const wchar_t* key;
    int expected;
  } cases[] = {{L"a", 70000}, {L"b", -5}, {L"c", 12}, {L"d", 0}, {L"e", 99}, {L"f", 31}, {L"g", 7}, {L"z", 99}};
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(win32::GetPrivateProfileIntW(L"N", c.key, 99, Ini())), c.expected)
        << "key " << c.key;
  }
}

TEST_F(ProfileTest, WriteCreatesFileAndSectionsInOrder) {
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"B", L"k1", L"v1", Ini()));
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"A", L"k2", L"v2", Ini()));
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"b", L"k3", L"v3", Ini()));
  EXPECT_EQ(ReadFile(IniPath()), "[B]\nk1=v1\nk3=v3\n[A]\nk2=v2\n");
}

TEST_F(ProfileTest, WriteReplacesKeepsOtherLinesAndLineEndings) {
  WriteFile(IniPath(), "; comment\r\n[S]\r\nKey=old\r\nother=1\r\n\r\n[T]\r\nx=y\r\n");
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"s", L"key", L"new", Ini()));
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"S", L"added", L"z", Ini()));
  EXPECT_EQ(ReadFile(IniPath()),
            "; comment\r\n[S]\r\nKey=new\r\nother=1\r\nadded=z\r\n\r\n[T]\r\nx=y\r\n");
}

TEST_F(ProfileTest, NullValueDeletesKeyAndNullKeyDeletesSection) {
  WriteFile(IniPath(), "[A]\nk=1\nj=2\n[Mutex]\nPID=12\n[C]\nz=3\n");
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"A", L"k", nullptr, Ini()));
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"MUTEX", nullptr, nullptr, Ini()));
  EXPECT_EQ(ReadFile(IniPath()), "[A]\nj=2\n[C]\nz=3\n");
}

TEST_F(ProfileTest, DeletingFromAMissingFileLeavesNoFile) {
  EXPECT_TRUE(win32::WritePrivateProfileStringW(L"A", nullptr, nullptr, Ini()));
  EXPECT_FALSE(testing_support::FileExists(IniPath()));
}

TEST_F(ProfileTest, WriteIntoAFolderThatDoesNotExistFails) {
  EXPECT_FALSE(win32::WritePrivateProfileStringW(L"A", L"k", L"v", dir_.wpath() + L"no/such.ini"));
}

TEST_F(ProfileTest, JunkInputReadsWithoutCrash) {
  std::string junk = "[S]\nk=before\x00nul\n"s;
  junk.push_back('\0');
  junk += std::string(100000, 'x') + "\n[Bin]\n\xff\xfe\x80=\x81\x82\n";
  for (int i = 0; i < 256; ++i) junk.push_back(static_cast<char>(i));
  junk += "\n[T]\nlast=final";  // no final newline
  WriteFile(IniPath(), junk);
  EXPECT_EQ(Read(L"S", L"k"), L"before");
  EXPECT_EQ(Read(L"T", L"last"), L"final");
  EXPECT_EQ(Read(L"Nope", L"k"), L"<def>");
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"T", L"new", L"v", Ini()));
  EXPECT_EQ(Read(L"T", L"last"), L"final");
  EXPECT_EQ(Read(L"T", L"new"), L"v");
}

TEST_F(ProfileTest, UnicodeRoundTrips) {
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"语言", L"键", L"简体中文 ✓", Ini()));
  EXPECT_EQ(Read(L"语言", L"键"), L"简体中文 ✓");
}

// Concurrent writers of different keys must all land: each write is a locked
// read-modify-write of the whole file.
TEST_F(ProfileTest, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 8;
  constexpr int kKeys = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int k = 0; k < kKeys; ++k) {
        const std::wstring key = L"t" + std::to_wstring(t) + L"k" + std::to_wstring(k);
        EXPECT_TRUE(win32::WritePrivateProfileStringW(L"S", key.c_str(), L"v", Ini()));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      const std::wstring key = L"t" + std::to_wstring(t) + L"k" + std::to_wstring(k);
      EXPECT_EQ(Read(L"S", key.c_str()), L"v");
    }
  }
}

TEST(TextFileTest, ReadTextFileDropsCrBeforeLfOnly) {
  TempDir dir;
  WriteFile(dir.File("t.txt"), "a\r\nb\rc\r\n\r");
  std::string content;
  ASSERT_TRUE(win32::ReadTextFile(dir.wpath() + L"t.txt", content));
  EXPECT_EQ(content, "a\nb\rc\n\r");
  EXPECT_FALSE(win32::ReadTextFile(dir.wpath() + L"missing", content));
}

TEST(TextFileTest, AtomicWriteKeepsModeAndFailsCleanly) {
  TempDir dir;
  const std::string path = dir.File("f");
  WriteFile(path, "old");
  chmod(path.c_str(), 0600);
  ASSERT_TRUE(win32::WriteFileAtomically(dir.wpath() + L"f", "new"));
  EXPECT_EQ(ReadFile(path), "new");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(win32::WriteFileAtomically(dir.wpath() + L"missing/f", "x"));
}

}  // namespace
