// The names a preview download takes in the data folder, its record of
// whole names, and the types a preview opens.
#include "browser/download_target.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "win32/code_page.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// The folder already holds taken.pdf and taken (1).pdf, so taken.pdf becomes taken (2).pdf. The
// client's own names (Set.ini in any case, its log, lock and dump files, cache) get a number even
// when absent. Only the last path part is kept, and an empty or ".." name becomes "download".
TEST(DownloadTargetTest, APreviewNameReplacesNoFileThereAndNoFileOfTheClient) {
  TempDir dir;
  const std::wstring folder = dir.wpath();
  WriteFile(dir.File("taken.pdf"), "x");
  WriteFile(dir.File("taken (1).pdf"), "x");
  WriteFile(dir.File("README"), "x");
  const struct {
    std::wstring suggested;
    std::wstring name;
  } cases[] = {
      {L"free.pdf", L"free.pdf"},
      {L"taken.pdf", L"taken (2).pdf"},
      {L"README", L"README (1)"},
      {L"Set.ini", L"Set (1).ini"},  // missing here, still the client's
      {L"SET.INI", L"SET (1).INI"},
      {L"output.pdf", L"output (1).pdf"},
      {L"testlog_client20261213.log", L"testlog_client20261213.log (1)"},
      {L"testlog_client.lock", L"testlog_client.lock (1)"},
      {L"RidorDump.dmp", L"RidorDump.dmp (1)"},
      {L"cache", L"cache (1)"},
      {L"../../etc/passwd", L"passwd"},
      {L"a\\b\\c.txt", L"c.txt"},
      {L"..", L"download"},
      {L"", L"download"},
      {L"a|b.pdf", L"a_b.pdf"},
      {L".hidden", L".hidden"},
      {L"报表.pdf", L"报表.pdf"},
  };
  // The case's suggested name, in UTF-8, labels a failure.
  for (const auto& c : cases) {
    EXPECT_EQ(FreePreviewName(folder, c.suggested), c.name) << win32::WideToUtf8(c.suggested);
  }
}

// a.pdf comes after aa.pdf and must still be added: a name counts as recorded only as a whole
// entry between bars, not as part of a longer one.
TEST(DownloadTargetTest, TheRecordHoldsEachWholeNameOnce) {
  TempDir dir;
  const std::wstring ini = dir.wpath() + L"Set.ini";
  for (const wchar_t* name : {L"aa.pdf", L"a.pdf", L"aa.pdf", L"a.pdf", L"报表.pdf"}) {
    // A repeated name still returns true, though it is not written again.
    EXPECT_TRUE(RecordPreviewFile(ini, name));
  }
  const std::string text = testing_support::ReadFile(dir.File("Set.ini"));
  EXPECT_NE(text.find("FileNames=|aa.pdf|a.pdf|报表.pdf\r\n"), std::string::npos) << text;
}

// Two 300-character names: the first is recorded, the second is refused with false and the record
// keeps only the first.
TEST(DownloadTargetTest, ANameThatNoLongerFitsTheRecordIsNotRecorded) {
  TempDir dir;
  const std::wstring ini = dir.wpath() + L"Set.ini";
  const std::wstring long1(300, L'a');
  const std::wstring long2(300, L'b');
  EXPECT_TRUE(RecordPreviewFile(ini, long1));
  EXPECT_FALSE(RecordPreviewFile(ini, long2));
  const std::string text = testing_support::ReadFile(dir.File("Set.ini"));
  EXPECT_NE(text.find("FileNames=|" + std::string(300, 'a') + "\r\n"), std::string::npos);
}

// An empty list opens a default set (pdf, docx, ofd, png but not exe, sh or desktop). A given list
// replaces it, matched in any case and with or without a leading dot. A bare extension or one
// hidden before another never opens.
TEST(DownloadTargetTest, OnlyListedTypesOpen) {
  const struct {
    const wchar_t* name;
    const wchar_t* types;
    bool opens;
  } cases[] = {
      {L"a.pdf", L"", true},         {L"a.PDF", L"", true},      {L"a.docx", L"", true},
      {L"a.ofd", L"", true},         {L"a.png", L"", true},      {L"a.exe", L"", false},
      {L"a.sh", L"", false},         {L"a.desktop", L"", false}, {L"pdf", L"", false},
      {L".pdf", L"", false},         {L"a.pdf.exe", L"", false}, {L"a.bin", L"BIN|txt", true},
      {L"a.pdf", L"BIN|txt", false}, {L"a.txt", L".txt", true},  {L"a.", L"pdf||", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PreviewOpensType(c.name, c.types), c.opens)
        << win32::WideToUtf8(c.name) << " in " << win32::WideToUtf8(c.types);
  }
}

}  // namespace
