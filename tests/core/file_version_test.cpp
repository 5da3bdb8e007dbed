#include "core/file_version.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "win32/code_page.h"
#include "win32/file_version.h"
#include "win32/module.h"

using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

TEST(CompareVersionTest, Table) {
  struct Case {
    const wchar_t* current;
    const wchar_t* candidate;
    int parts;
    int result;
  } cases[] = {
      {L"1.2.26.0", L"1.2.27.0", 4, 2},
      {L"1.2.26.0", L"1.2.26.0", 4, 0},  // the last components have no dot
      {L"1.2.26.0", L"1.2.26.0", 3, 1},
      {L"1.2.26.0", L"1.2.25.9", 4, 0},
      {L"2.0", L"10.0", 2, 2},  // numbers, not text, decide
      {L"01.0", L"1.0", 2, 0},  // texts differ, numbers equal
      {L"1.0", L"2.0", 0, 1},
      {L"1.0", L"2.0", -3, 1},
      {L"1.2", L"1.2.1", 4, 0},
      {L"1.2.1", L"1.3", 4, 2},
      {L"", L"1", 1, 2},
      {L"abc", L"", 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersion(c.current, c.candidate, c.parts), c.result)
        << win32::WideToUtf8(c.current) << " vs " << win32::WideToUtf8(c.candidate) << " / " << c.parts;
  }
}

TEST(FileVersionTest, StampedFileReadsItsVersion) {
  TempDir dir;
  const auto block = win32::MakeVersionResource(1, 2, 26, 7);
  WriteFile(dir.File("patch.so"), "\x7f" "ELF...code..." + std::string(block.begin(), block.end()) + "tail");
  const std::wstring path = win32::Utf8ToWideLossy(dir.File("patch.so"));
  const win32::DWORD size = win32::GetFileVersionInfoSizeW(path);
  ASSERT_GT(size, 0u);
  std::wstring version;
  ASSERT_EQ(GetFileVersionString(path, version, size), 1);
  EXPECT_EQ(version, L"1.2.26.7");
}

TEST(FileVersionTest, FileWithoutVersionIsRefused) {
  TempDir dir;
  // The key alone, without the fixed information's signature, is no version.
  const std::string key = win32::WideToUtf16Le(L"VS_VERSION_INFO");
  WriteFile(dir.File("plain"), "data " + key + std::string(40, '\0'));
  const std::wstring path = win32::Utf8ToWideLossy(dir.File("plain"));
  EXPECT_EQ(win32::GetFileVersionInfoSizeW(path), 0u);
  std::wstring version = L"unchanged";
  EXPECT_EQ(GetFileVersionString(path, version, 52), 0);
  EXPECT_EQ(GetFileVersionString(L"/no/such/file", version, 52), 0);
  EXPECT_EQ(version, L"unchanged");
}

TEST(FileVersionTest, ClientExecutableCarriesTheProjectVersion) {
  win32::SetModuleFileNameForTesting(win32::Utf8ToWideLossy(RIDOR_CLIENT_PATH));
  std::wstring version;
  GetExeVersion(version);
  win32::SetModuleFileNameForTesting(L"");
  EXPECT_EQ(version, win32::Utf8ToWideLossy(RIDOR_PROJECT_VERSION));
}

TEST(FileVersionTest, ExecutableWithoutVersionLeavesTheTextAlone) {
  TempDir dir;
  WriteFile(dir.File("exe"), "no version here");
  win32::SetModuleFileNameForTesting(win32::Utf8ToWideLossy(dir.File("exe")));
  std::wstring version = L"unchanged";
  GetExeVersion(version);
  win32::SetModuleFileNameForTesting(L"");
  EXPECT_EQ(version, L"unchanged");
}

}  // namespace
