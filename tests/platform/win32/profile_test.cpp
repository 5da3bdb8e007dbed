#include "win32/profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/in_child.h"
#include "support/temp_dir.h"
#include "win32/last_error.h"
#include "win32/text_file.h"

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

class ProfileTest : public testing::Test {
 protected:
  std::wstring Ini() const { return dir_.wpath() + L"test.ini"; }
  std::string IniPath() const { return dir_.File("test.ini"); }
  std::wstring Read(const wchar_t* section, const wchar_t* key, unsigned width = 256, const wchar_t* def = L"<def>") {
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
    EXPECT_EQ(static_cast<int>(win32::GetPrivateProfileIntW(L"N", c.key, 99, Ini())), c.expected) << "key " << c.key;
  }
}

TEST_F(ProfileTest, WriteCreatesFileAndSectionsInOrder) {
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"B", L"k1", L"v1", Ini()));
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"A", L"k2", L"v2", Ini()));
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"b", L"k3", L"v3", Ini()));
  EXPECT_EQ(ReadFile(IniPath()), "[B]\r\nk1=v1\r\nk3=v3\r\n[A]\r\nk2=v2\r\n");
}

// Files written by other programs end their lines in any of the three ways
// Windows reads; each way must give the same values, and deleting a section
// must take that section and nothing else.
TEST_F(ProfileTest, LinesEndAtCrLfLfOrABareCr) {
  struct Case {
    const char* name;
    std::string content;
    std::string afterDeletingA;
  } cases[] = {
      {"CR LF", "[A]\r\nk=1\r\n[B]\r\nk=2\r\nj=3\r\n", "[B]\r\nk=2\r\nj=3\r\n"},
      {"LF", "[A]\nk=1\n[B]\nk=2\nj=3\n", "[B]\nk=2\nj=3\n"},
      {"bare CR", "[A]\rk=1\r[B]\rk=2\rj=3\r", "[B]\rk=2\rj=3\r"},
      {"mixed", "[A]\rk=1\n[B]\r\nk=2\rj=3", "[B]\r\nk=2\rj=3\r\n"},
      {"CR before CR LF", "[A]\r\r\nk=1\r[B]\r\r\nk=2\n\rj=3\r\n", "[B]\r\r\nk=2\n\rj=3\r\n"},
  };
  for (const Case& c : cases) {
    WriteFile(IniPath(), c.content);
    EXPECT_EQ(Read(L"A", L"k"), L"1") << c.name;
    EXPECT_EQ(Read(L"B", L"k"), L"2") << c.name;
    EXPECT_EQ(Read(L"B", L"j"), L"3") << c.name;
    EXPECT_EQ(win32::GetPrivateProfileIntW(L"B", L"j", 0, Ini()), 3u) << c.name;
    ASSERT_TRUE(win32::WritePrivateProfileStringW(L"A", nullptr, nullptr, Ini())) << c.name;
    EXPECT_EQ(ReadFile(IniPath()), c.afterDeletingA) << c.name;
    EXPECT_EQ(Read(L"B", L"j"), L"3") << c.name;
  }
}

// Added lines end with CR LF, as Windows writes them, except in a file whose
// lines end with LF alone; a changed line keeps its own end.
TEST_F(ProfileTest, AddedLinesEndWithCrLfUnlessTheFileUsesLf) {
  struct Case {
    const char* name;
    std::string content;
    std::string expected;
  } cases[] = {
      {"no file", "", "[S]\r\nk=v\r\nadd=1\r\n[T]\r\nx=2\r\n"},
      {"CR LF", "[S]\r\nk=old\r\n", "[S]\r\nk=v\r\nadd=1\r\n[T]\r\nx=2\r\n"},
      {"LF", "[S]\nk=old\n", "[S]\nk=v\nadd=1\n[T]\nx=2\n"},
      {"bare CR", "[S]\rk=old\r", "[S]\rk=v\radd=1\r\n[T]\r\nx=2\r\n"},
      {"no last line end", "[S]\r\nk=old", "[S]\r\nk=v\r\nadd=1\r\n[T]\r\nx=2\r\n"},
      {"LF, no last line end", "[S]\nk=old", "[S]\nk=v\nadd=1\n[T]\nx=2\n"},
  };
  for (const Case& c : cases) {
    std::remove(IniPath().c_str());
    if (!c.content.empty()) WriteFile(IniPath(), c.content);
    ASSERT_TRUE(win32::WritePrivateProfileStringW(L"S", L"k", L"v", Ini())) << c.name;
    ASSERT_TRUE(win32::WritePrivateProfileStringW(L"S", L"add", L"1", Ini())) << c.name;
    ASSERT_TRUE(win32::WritePrivateProfileStringW(L"T", L"x", L"2", Ini())) << c.name;
    EXPECT_EQ(ReadFile(IniPath()), c.expected) << c.name;
  }
}

TEST_F(ProfileTest, ANewFileIsTheOwnersAlone) {
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"S", L"k", L"v", Ini()));
  struct stat st {};
  ASSERT_EQ(stat(IniPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // An existing file keeps the mode it was given.
  chmod(IniPath().c_str(), 0640);
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"S", L"k", L"w", Ini()));
  ASSERT_EQ(stat(IniPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Only all three names NULL is the flush call; a key or a value without a
// section names nothing and fails, leaving no file behind.
TEST_F(ProfileTest, ANullSectionIsTheFlushCallOnlyWithEverythingNull) {
  struct Case {
    const wchar_t* key;
    const wchar_t* value;
    win32::BOOL result;
    win32::DWORD error;
  } cases[] = {
      {nullptr, nullptr, 1, win32::ERROR_SUCCESS},
      {L"k", L"v", 0, win32::ERROR_FILE_NOT_FOUND},
      {L"k", nullptr, 0, win32::ERROR_FILE_NOT_FOUND},
      {nullptr, L"v", 0, win32::ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.key ? "key" : "no key") + (c.value ? ", value" : ", no value");
    win32::SetLastError(12345);
    EXPECT_EQ(win32::WritePrivateProfileStringW(nullptr, c.key, c.value, Ini()), c.result) << label;
    EXPECT_EQ(win32::GetLastError(), c.error) << label;
    EXPECT_FALSE(testing_support::FileExists(IniPath())) << label;
  }
}

// The last error after each call, as Windows leaves it: callers tell a
// missing file from a refused one by it.
TEST_F(ProfileTest, CallsSetTheLastError) {
  WriteFile(IniPath(), "[S]\r\nk=v\r\n");
  const std::wstring folderAsFile = dir_.wpath() + L"folder.ini";
  mkdir(dir_.File("folder.ini").c_str(), 0700);
  const std::wstring missingFolder = dir_.wpath() + L"no/such.ini";

  struct ReadCase {
    const char* name;
    std::wstring file;
    const wchar_t* section;
    const wchar_t* key;
    win32::DWORD error;
  } reads[] = {
      {"found", Ini(), L"S", L"k", win32::ERROR_SUCCESS},
      {"no key", Ini(), L"S", L"x", win32::ERROR_FILE_NOT_FOUND},
      {"no section", Ini(), L"X", L"k", win32::ERROR_FILE_NOT_FOUND},
      {"no file", dir_.wpath() + L"missing.ini", L"S", L"k", win32::ERROR_FILE_NOT_FOUND},
      {"no folder", missingFolder, L"S", L"k", win32::ERROR_FILE_NOT_FOUND},
      {"a folder", folderAsFile, L"S", L"k", win32::ERROR_ACCESS_DENIED},
  };
  for (const ReadCase& c : reads) {
    win32::SetLastError(12345);
    win32::GetPrivateProfileStringW(c.section, c.key, L"", 16, c.file);
    EXPECT_EQ(win32::GetLastError(), c.error) << "string, " << c.name;
    win32::SetLastError(12345);
    win32::GetPrivateProfileIntW(c.section, c.key, 0, c.file);
    EXPECT_EQ(win32::GetLastError(), c.error) << "int, " << c.name;
  }

  struct WriteCase {
    const char* name;
    std::wstring file;
    const wchar_t* key;
    const wchar_t* value;
    win32::BOOL result;
    win32::DWORD error;
  } writes[] = {
      {"set", Ini(), L"k", L"w", 1, win32::ERROR_SUCCESS},
      {"delete a key", Ini(), L"k", nullptr, 1, win32::ERROR_SUCCESS},
      {"delete in no file", dir_.wpath() + L"missing.ini", L"k", nullptr, 1, win32::ERROR_SUCCESS},
      {"no folder", missingFolder, L"k", L"v", 0, win32::ERROR_PATH_NOT_FOUND},
      {"a folder", folderAsFile, L"k", L"v", 0, win32::ERROR_ACCESS_DENIED},
      {"no name", L"", L"k", L"v", 0, win32::ERROR_ACCESS_DENIED},
  };
  for (const WriteCase& c : writes) {
    win32::SetLastError(12345);
    EXPECT_EQ(win32::WritePrivateProfileStringW(L"S", c.key, c.value, c.file), c.result) << c.name;
    EXPECT_EQ(win32::GetLastError(), c.error) << c.name;
  }
}

TEST_F(ProfileTest, WriteReplacesKeepsOtherLinesAndLineEndings) {
  WriteFile(IniPath(), "; comment\r\n[S]\r\nKey=old\r\nother=1\r\n\r\n[T]\r\nx=y\r\n");
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"s", L"key", L"new", Ini()));
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"S", L"added", L"z", Ini()));
  EXPECT_EQ(ReadFile(IniPath()), "; comment\r\n[S]\r\nKey=new\r\nother=1\r\nadded=z\r\n\r\n[T]\r\nx=y\r\n");
}

// A value the file already holds as written is not written again: the file
// stays the same one (a rewrite renames a new file over it, after an fsync).
// A value spelled differently in the file is rewritten.
TEST_F(ProfileTest, WritingTheValueTheFileHoldsLeavesTheFileAlone) {
  WriteFile(IniPath(), "[S]\r\nKey=same\r\nPID=12\r\nSpaced = 1\r\n");
  struct stat before {};
  ASSERT_EQ(stat(IniPath().c_str(), &before), 0);
  EXPECT_TRUE(win32::WritePrivateProfileStringW(L"s", L"key", L"same", Ini()));
  EXPECT_EQ(win32::GetLastError(), win32::ERROR_SUCCESS);
  struct stat after {};
  ASSERT_EQ(stat(IniPath().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  // The new file is made while the old one still exists: another inode.
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"S", L"Spaced", L"1", Ini()));
  ASSERT_EQ(stat(IniPath().c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"S", L"PID", L"13", Ini()));
  EXPECT_EQ(ReadFile(IniPath()), "[S]\r\nKey=same\r\nPID=13\r\nSpaced=1\r\n");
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

// `text` as UTF-16 in the byte order asked for, after its byte-order mark.
std::string Utf16File(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (const char16_t unit : u"\uFEFF"s + std::u16string(text)) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// A UTF-16 file with its byte-order mark (either order) reads as the text it
// holds, as Windows reads a Unicode profile, and a write keeps its encoding,
// its mark and its line ends: lines it does not change stay as they were to
// the byte, even one that is no valid UTF-16 (a lone surrogate).
TEST_F(ProfileTest, AUtf16FileIsReadAsTextAndWrittenInItsOwnEncoding) {
  const std::u16string crLf =
      u"; \xD800 stays\r\n[Options]\r\nLanguage=2\r\n\r\n[\u8BED\u8A00]\r\n\u952E= \u7B80\U0001F600 \r\n";
  const std::u16string crLfWritten =
      u"; \xD800 stays\r\n[Options]\r\nLanguage=3\r\nTheme=\u6DF1\r\n\r\n[\u8BED\u8A00]\r\n\u952E=\u7B80\U0001F600\r\n"
      u"[New]\r\nk=v\r\n";
  std::u16string lf = crLf, lfWritten = crLfWritten;
  for (std::u16string* text : {&lf, &lfWritten}) std::erase(*text, u'\r');
  const struct {
    const char* name;
    bool bigEndian;
    std::u16string content, written;
  } cases[] = {
      {"little-endian, CR LF", false, crLf, crLfWritten},
      {"big-endian, CR LF", true, crLf, crLfWritten},
      {"little-endian, LF", false, lf, lfWritten},
      {"big-endian, LF", true, lf, lfWritten},
  };
  for (const auto& c : cases) {
    WriteFile(IniPath(), Utf16File(c.content, c.bigEndian));
    EXPECT_EQ(win32::GetPrivateProfileIntW(L"Options", L"Language", -1, Ini()), 2u) << c.name;
    EXPECT_EQ(Read(L"\u8BED\u8A00", L"\u952E"), L"\u7B80\U0001F600") << c.name;
    ASSERT_TRUE(win32::WritePrivateProfileStringW(L"Options", L"Language", L"3", Ini())) << c.name;
    ASSERT_TRUE(win32::WritePrivateProfileStringW(L"Options", L"Theme", L"\u6DF1", Ini())) << c.name;
    ASSERT_TRUE(win32::WritePrivateProfileStringW(L"New", L"k", L"v", Ini())) << c.name;
    // The same value, written without the blanks around it.
    ASSERT_TRUE(win32::WritePrivateProfileStringW(L"\u8BED\u8A00", L"\u952E", L"\u7B80\U0001F600", Ini())) << c.name;
    EXPECT_TRUE(ReadFile(IniPath()) == Utf16File(c.written, c.bigEndian)) << c.name;
    win32::ProfileSnapshot snapshot(Ini());
    EXPECT_EQ(snapshot.GetInt(L"Options", L"Language", -1), 3u) << c.name;
    EXPECT_EQ(snapshot.GetString(L"Options", L"Theme", L"", 16), L"\u6DF1") << c.name;
    EXPECT_EQ(snapshot.GetString(L"New", L"k", L"", 16), L"v") << c.name;
  }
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

TEST_F(ProfileTest, SnapshotAnswersAsTheSingleReadsDid) {
  WriteFile(IniPath(), "[S]\r\nk = 'quoted' \r\nn=0x1F\r\nneg=-5\r\nempty=\r\nlong=abcdefghij\r\n[T]\r\nk=2\r\n");
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    unsigned width;
  } cases[] = {
      {L"S", L"k", 256},       {L" s ", L"K", 256},     {L"S", L"long", 4}, {L"S", L"long", 0}, {L"S", L"empty", 256},
      {L"S", L"missing", 256}, {L"missing", L"k", 256}, {L"T", L"k", 256},  {L"S", L"n", 256},  {L"S", L"neg", 256},
  };
  const win32::ProfileSnapshot snapshot(Ini());
  for (const Case& c : cases) {
    const std::wstring single = Read(c.section, c.key, c.width);
    const win32::DWORD singleError = win32::GetLastError();
    EXPECT_EQ(snapshot.GetString(c.section, c.key, L"<def>", c.width), single) << c.section << "/" << c.key;
    EXPECT_EQ(win32::GetLastError(), singleError) << c.section << "/" << c.key;
    const win32::UINT number = win32::GetPrivateProfileIntW(c.section, c.key, 42, Ini());
    EXPECT_EQ(snapshot.GetInt(c.section, c.key, 42), number) << c.section << "/" << c.key;
  }
  // The snapshot keeps the file as it was read.
  WriteFile(IniPath(), "[S]\r\nk=changed\r\n");
  EXPECT_EQ(snapshot.GetString(L"S", L"k", L"<def>", 256), L"quoted");
  // A missing file: defaults, and the error a single read leaves.
  const win32::ProfileSnapshot missing(dir_.wpath() + L"missing.ini");
  EXPECT_EQ(missing.GetString(L"S", L"k", L"<def>", 256), L"<def>");
  EXPECT_EQ(win32::GetLastError(), static_cast<win32::DWORD>(win32::ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(missing.GetInt(L"S", L"k", 42), 42u);
}

}  // namespace

namespace {

// A file of exactly `size` bytes whose section S holds k=v, then padding.
std::string SizedProfile(std::size_t size) {
  std::string text = "[S]\r\nk=v\r\n;";
  text.resize(size - 2, 'x');
  return text + "\r\n";
}

}  // namespace

// What stands at a profile file's name and is not a regular file of at most
// the bound is refused by reads and writes alike, at once: a FIFO would
// otherwise hold the caller until someone writes into it, and a huge file
// would be read, parsed and rewritten whole. Each row runs in a child, so
// that a call that never returns fails the row instead of the run.
TEST_F(ProfileTest, WhatIsNotASmallRegularFileIsRefusedWithoutWaiting) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    std::wstring value;  // what the read answers
    win32::DWORD readError;
    std::wstring written;  // the value the write tries
    win32::BOOL writeResult;
    win32::DWORD writeError;
  } cases[] = {
      {"a FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0600); }, L"<def>", win32::ERROR_ACCESS_DENIED,
       L"w", 0, win32::ERROR_ACCESS_DENIED},
      {"a file over the bound",
       [](const std::string& path) { WriteFile(path, SizedProfile(win32::kProfileFileLimit + 1)); }, L"<def>",
       win32::ERROR_FILE_TOO_LARGE, L"w", 0, win32::ERROR_FILE_TOO_LARGE},
      {"a file at the bound", [](const std::string& path) { WriteFile(path, SizedProfile(win32::kProfileFileLimit)); },
       L"v", win32::ERROR_SUCCESS, L"w", 1, win32::ERROR_SUCCESS},
      {"a write that would pass the bound",
       [](const std::string& path) { WriteFile(path, SizedProfile(win32::kProfileFileLimit)); }, L"v",
       win32::ERROR_SUCCESS, L"longer", 0, win32::ERROR_FILE_TOO_LARGE},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.File("case.ini");
    std::filesystem::remove(path);
    c.make(path);
    struct stat before {};
    ASSERT_EQ(lstat(path.c_str(), &before), 0) << c.name;
    const std::wstring file = dir_.wpath() + L"case.ini";
    const int answer = testing_support::InChildWithin(60s, [&] {
      if (win32::GetPrivateProfileStringW(L"S", L"k", L"<def>", 16, file) != c.value) return 1;
      if (win32::GetLastError() != c.readError) return 2;
      if (win32::ProfileSnapshot(file).ReadError() != c.readError) return 3;
      if (win32::WritePrivateProfileStringW(L"S", L"k", c.written.c_str(), file) != c.writeResult) return 4;
      if (win32::GetLastError() != c.writeError) return 5;
      return 0;
    });
    EXPECT_EQ(answer, 0) << c.name << " (" << testing_support::kChildStillRan << ": a call never returned)";
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0) << c.name;
    if (c.writeResult == 0) {
      // A refused write leaves what stood there as it was.
      EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
      EXPECT_EQ(after.st_size, before.st_size) << c.name;
    }
    EXPECT_FALSE(testing_support::FileExists(path + ".tmp")) << c.name;
  }
}

// A writer killed while it writes leaves at most the one temporary file
// beside the profile file, which the next write replaces: the writer is
// killed each time once its temporary file has appeared (inotify says so).
TEST_F(ProfileTest, WritersKilledOnTheWayLeaveNoPileOfTemporaryFiles) {
  const std::string bulk(400000, 'x');  // a write long enough to be caught in
  WriteFile(IniPath(), "[S]\r\nbulk=" + bulk + "\r\n");
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir_.path().c_str(), IN_CREATE), 0);
  constexpr int kKills = 20;
  int caught = 0;
  for (int round = 0; round < kKills; ++round) {
    const pid_t child = fork();
    if (child == 0) {
      for (int n = 0;; ++n) {
        win32::WritePrivateProfileStringW(L"S", L"n", std::to_wstring(n).c_str(), Ini());
      }
    }
    ASSERT_GT(child, 0);
    // Until a file other than the profile file is made in the folder.
    bool created = false;
    while (!created) {
      pollfd ready{watch, POLLIN, 0};
      if (poll(&ready, 1, 60000) <= 0) break;
      alignas(inotify_event) char events[4096];
      const ssize_t n = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::string(event->name) != "test.ini") created = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    caught += created ? 1 : 0;
  }
  close(watch);
  EXPECT_EQ(caught, kKills) << "a writer made no temporary file";
  auto names = [this] {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      found.insert(entry.path().filename().string());
    }
    return found;
  };
  const std::set<std::string> afterKills = names();
  EXPECT_LE(afterKills.size(), 2u);
  for (const std::string& name : afterKills) EXPECT_TRUE(name == "test.ini" || name == "test.ini.tmp") << name;
  ASSERT_TRUE(win32::WritePrivateProfileStringW(L"S", L"n", L"last", Ini()));
  EXPECT_EQ(names(), std::set<std::string>{"test.ini"});
  // Every kill left the file whole.
  EXPECT_EQ(Read(L"S", L"bulk", 500000), std::wstring(bulk.begin(), bulk.end()));
  EXPECT_EQ(Read(L"S", L"n"), L"last");
}
