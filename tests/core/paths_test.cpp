/*
 * Tests the path helpers: the module folder, the per-user data and cache folders taken from the
 * XDG variables, folder creation, emptying a folder without following links, and deleting preview
 * files listed in Set.ini. XDG_DATA_HOME and XDG_CACHE_HOME must already be set, because their
 * getenv results go straight into std::string. Tests that change a variable put it back before
 * asserting on the result. The preview tests work inside the real data folder that GetAppDataPath
 * returns, not a temporary one.
 */
#include "core/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"
#include "win32/module.h"
#include "win32/profile.h"

using testing_support::FileExists;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// First with the real module path, then with a set one, the folder is everything up to and
// including the last slash.
TEST(PathsTest, ModuleDirEndsWithSlash) {
  const std::wstring dir = GetModuleDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), L'/');
  win32::SetModuleFileNameForTesting(L"/opt/ridor/bin/ridor-client");
  EXPECT_EQ(GetModuleDir(), L"/opt/ridor/bin/");
  EXPECT_EQ(GetModuleDirFilePath(L"UpdateTool"), L"/opt/ridor/bin/UpdateTool");
  win32::SetModuleFileNameForTesting(L"");
}

TEST(PathsTest, AppDataPathIsCreatedPrivateUnderXdgDataHome) {
  // getenv must not return null here, since the result builds a std::string.
  const std::string dataHome = std::getenv("XDG_DATA_HOME");
  const std::wstring path = GetAppDataPath();
  EXPECT_EQ(win32::NativePath(path), dataHome + "/Varnel/RIdorClientTORV/");
  struct stat st {};
  ASSERT_EQ(stat(win32::NativePath(path).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The getter also creates the PrinterTemp subfolder, which the next check confirms.
  EXPECT_EQ(GetPrinterTempPath(), path + L"PrinterTemp/");
  EXPECT_TRUE(FileExists(win32::NativePath(path) + "PrinterTemp"));
  EXPECT_EQ(GetAppDataDatPath(L"h5"), path + L"h5.dat");
}

TEST(PathsTest, AppDataPathIsCreatedOnAFreshAccountWithoutItsDataFolder) {
  TempDir home;
  const std::string saved = std::getenv("XDG_DATA_HOME");
  // Points at a folder that does not exist yet. The variable is restored before any assertion, so
  // a failure cannot leave it changed.
  setenv("XDG_DATA_HOME", (home.path() + "/fresh/.local/share").c_str(), 1);
  const std::wstring path = GetAppDataPath();
  setenv("XDG_DATA_HOME", saved.c_str(), 1);
  EXPECT_EQ(win32::NativePath(path), home.path() + "/fresh/.local/share/Varnel/RIdorClientTORV/");
  struct stat st {};
  ASSERT_EQ(stat(win32::NativePath(path).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ASSERT_EQ(stat((home.path() + "/fresh/.local").c_str(), &st), 0);
  // The missing parent .local is created private too, not only the final folders.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A data folder that already exists (made by hand, by an older version, under
// a loose umask) is closed to other accounts when it is ours, and left as it
// is when it is not.
TEST(PathsTest, AnExistingDataFolderOfOursBecomesPrivate) {
  struct Case {
    const char* name;
    mode_t mode;
    bool othersOwnIt;
    mode_t expected;
  } cases[] = {
      {"open to everyone", 0777, false, 0700},
      {"readable by all", 0755, false, 0700},
      {"group-writable", 0770, false, 0700},
      {"sticky and open", 01777, false, 0700},
      {"already private", 0700, false, 0700},
      // Only root can give a folder to another account; anyone else sees the
      // folder as theirs and closes it.
      {"another account's", 0755, true, getuid() == 0 ? 0755u : 0700u},
  };
  for (const Case& c : cases) {
    TempDir home;
    testing_support::ScopedEnv dataHome("XDG_DATA_HOME", home.path());
    const std::string folder = home.path() + "/Varnel/RIdorClientTORV";
    std::filesystem::create_directories(folder);
    // chmod after creation, so the umask cannot narrow the mode under test.
    chmod(folder.c_str(), c.mode);
    // Only root can hand the folder to another account. For anyone else the "another account's"
    // case stays ours and is expected to become 0700.
    if (c.othersOwnIt && getuid() == 0) {
      ASSERT_EQ(chown(folder.c_str(), 4321, 4321), 0);
    }
    EXPECT_EQ(win32::NativePath(GetAppDataPath()), folder + "/") << c.name;
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The 07777 mask keeps the sticky bit, so the 01777 case shows it is cleared as well.
    EXPECT_EQ(st.st_mode & 07777, c.expected) << c.name;
  }
}

// An empty base gives 0, and an empty relative path gives 0. A success gives 1 and leaves the
// created path appended to base.
TEST(PathsTest, CreateDirectories) {
  TempDir dir;
  std::wstring base;
  EXPECT_EQ(CreateDirectories(L"a/", base), 0);
  base = dir.wpath();
  EXPECT_EQ(CreateDirectories(L"", base), 0);
  EXPECT_EQ(CreateDirectories(L"x/y/", base), 1);
  EXPECT_EQ(base, dir.wpath() + L"x/y/");
  EXPECT_TRUE(FileExists(dir.File("x/y")));
}

// The first call fixes the path, so a later change of XDG_CACHE_HOME is ignored.
TEST(PathsTest, CefCachePathIsFixedForTheProcess) {
  const std::wstring first = GetCefCachePath();
  EXPECT_EQ(win32::NativePath(first), std::string(std::getenv("XDG_CACHE_HOME")) + "/RIdorClientTORV/cache");
  const std::string saved = std::getenv("XDG_CACHE_HOME");
  setenv("XDG_CACHE_HOME", "/somewhere/else", 1);
  EXPECT_EQ(GetCefCachePath(), first);
  setenv("XDG_CACHE_HOME", saved.c_str(), 1);
}

// A read-only file and a non-empty folder with mode 0500 are still removed. The name starting with
// a dot and the folder itself stay, and a missing folder gives 0.
TEST(PathsTest, EmptyDirectoryDeletesAllButDottedNames) {
  TempDir dir;
  WriteFile(dir.File("readonly.txt"), "r");
  chmod(dir.File("readonly.txt").c_str(), 0400);
  mkdir(dir.File("sub").c_str(), 0700);
  mkdir(dir.File("sub/locked").c_str(), 0700);
  WriteFile(dir.File("sub/locked/f"), "f");
  chmod(dir.File("sub/locked").c_str(), 0500);
  WriteFile(dir.File(".keep"), "k");
  EXPECT_EQ(EmptyDirectory(dir.wpath()), 1);
  EXPECT_FALSE(FileExists(dir.File("readonly.txt")));
  EXPECT_FALSE(FileExists(dir.File("sub")));
  EXPECT_TRUE(FileExists(dir.File(".keep")));
  EXPECT_TRUE(FileExists(dir.path()));
  EXPECT_EQ(EmptyDirectory(dir.wpath() + L"missing"), 0);
}

// The links inside are removed as links. Their targets, even one reached through a subfolder, stay
// in place.
TEST(PathsTest, EmptyDirectoryNeverFollowsSymbolicLinks) {
  TempDir inside;
  TempDir outside;
  WriteFile(outside.File("precious"), "p");
  mkdir(outside.File("folder").c_str(), 0700);
  WriteFile(outside.File("folder/also"), "a");
  ASSERT_EQ(symlink(outside.path().c_str(), inside.File("link-to-folder").c_str()), 0);
  ASSERT_EQ(symlink(outside.File("precious").c_str(), inside.File("link-to-file").c_str()), 0);
  mkdir(inside.File("sub").c_str(), 0700);
  ASSERT_EQ(symlink(outside.File("folder").c_str(), inside.File("sub/nested-link").c_str()), 0);
  EXPECT_EQ(EmptyDirectory(inside.wpath()), 1);
  EXPECT_FALSE(FileExists(inside.File("link-to-folder")));
  EXPECT_FALSE(FileExists(inside.File("link-to-file")));
  EXPECT_FALSE(FileExists(inside.File("sub")));
  EXPECT_TRUE(FileExists(outside.File("precious")));
  EXPECT_TRUE(FileExists(outside.File("folder/also")));
  // The folder itself given as a link is not emptied through it.
  TempDir holder;
  ASSERT_EQ(symlink(outside.path().c_str(), holder.File("cache").c_str()), 0);
  EXPECT_EQ(EmptyDirectory(holder.wpath() + L"cache"), 0);
  EXPECT_TRUE(FileExists(outside.File("precious")));
}

class PreviewFilesTest : public testing::Test {
 protected:
  std::string Data(const std::string& name) const { return win32::NativePath(folder_) + name; }
  void Record(const std::wstring& list) {
    win32::WritePrivateProfileStringW(L"PreViewFile", L"FileNames", list.c_str(), folder_ + L"Set.ini");
  }
  std::wstring Recorded() {
    return win32::GetPrivateProfileStringW(L"PreViewFile", L"FileNames", L"<none>", 4096, folder_ + L"Set.ini");
  }
  const std::wstring folder_ = GetAppDataPath();
};

TEST_F(PreviewFilesTest, DeletesRecordedFilesAndTheRecord) {
  WriteFile(Data("a.pdf"), "a");
  WriteFile(Data("b.pdf"), "b");
  chmod(Data("b.pdf").c_str(), 0400);
  WriteFile(Data("keep.pdf"), "k");
  WriteFile(Data("keep.pdf.wkdownload"), "k");
  // As a download cut short leaves them: the file empty under its name and
  // the partial one beside it.
  WriteFile(Data("cut.pdf"), "");
  WriteFile(Data("cut.pdf.wkdownload"), "part");
  // gone.pdf does not exist, and the names after it are still deleted.
  Record(L"|a.pdf|gone.pdf|b.pdf|cut.pdf");
  DeletePreviewFiles();
  EXPECT_FALSE(FileExists(Data("a.pdf")));
  EXPECT_FALSE(FileExists(Data("b.pdf")));
  EXPECT_FALSE(FileExists(Data("cut.pdf")));
  EXPECT_FALSE(FileExists(Data("cut.pdf.wkdownload")));
  EXPECT_TRUE(FileExists(Data("keep.pdf")));
  EXPECT_TRUE(FileExists(Data("keep.pdf.wkdownload")));
  EXPECT_EQ(Recorded(), L"<none>");
}

TEST_F(PreviewFilesTest, NamesThatLeaveTheFolderAreNotDeleted) {
  TempDir outside;
  WriteFile(outside.File("victim"), "v");
  mkdir(Data("folder").c_str(), 0700);
  // Enough ".." steps to reach the root, followed by the outside folder's absolute path. ".." and
  // the subfolder "folder" are listed too, and all three survive.
  const std::wstring escape = L"../../../../../../../../../.." + outside.wpath() + L"victim";
  Record(L"|" + escape + L"|..|folder");
  DeletePreviewFiles();
  EXPECT_TRUE(FileExists(outside.File("victim")));
  EXPECT_TRUE(FileExists(Data("folder")));
  EXPECT_EQ(Recorded(), L"<none>");
}

TEST_F(PreviewFilesTest, ReadsTheWholeWidthAndSkipsACutName) {
  // 40 names of 12 characters: the 511-character width ends inside name 43.
  std::wstring list;
  // Each entry "|fileNNN.pdf" is 12 characters, 540 in all.
  for (int i = 0; i < 45; ++i) {
    wchar_t name[32];
    swprintf(name, 32, L"file%03d.pdf", i);
    list += L"|";
    list += name;
    WriteFile(Data(win32::NativePath(name)), "x");
  }
  // A name that the cut would shorten to an existing file's name.
  WriteFile(Data("file04"), "must stay");
  Record(list);
  DeletePreviewFiles();
  int deleted = 0;
  for (int i = 0; i < 45; ++i) {
    char name[32];
    snprintf(name, sizeof name, "file%03d.pdf", i);
    if (!FileExists(Data(name))) ++deleted;
  }
  EXPECT_EQ(deleted, 42);  // 511 / 12 = 42 whole names
  EXPECT_TRUE(FileExists(Data("file04")));
}

}  // namespace
