// What downloads cut short leave in the per-user data folder and the package
// cache folder, and that the sweep takes only those.
#include "update/download_leftovers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/paths.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"

namespace {

using testing_support::FileExists;
using testing_support::WriteFile;

TEST(DownloadLeftovers, OnlyTheBodiesOfCutDownloadsGo) {
  const std::string data = win32::NativePath(GetAppDataPath());
  const std::string cache = data + "cache/";
  std::filesystem::create_directories(cache);
  struct Case {
    std::string path;
    bool goes;
  };
  const Case cases[] = {
      // An installer's and a patch's body, cut short.
      {data + "RidorSetup.exe.tmp", true},
      {data + "patch_2.1.dll.tmp", true},
      // The offline package's download, cut short or before its checks.
      {cache + "pelwaRidor_app_view-rire.7z.download.tmp", true},
      {cache + "pelwaRidor_app_view-rire.7z.download", true},
      // A finished installer waiting for the updater, the package in use.
      {data + "RidorSetup.exe", false},
      {cache + "pelwaRidor_app_view-rire.7z", false},
      // The client's own records and their temporary files are not downloads.
      {data + "Set.ini", false},
      {data + "Set.ini.tmp", false},
      {data + "testlog_client.log.tmp", false},
      // Names no download takes.
      {data + ".tmp", false},
      {data + "a:b.tmp", false},
      {cache + ".download", false},
      {cache + "notes.txt", false},
      {data + "cache.tmp.txt", false},
  };
  for (const Case& c : cases) WriteFile(c.path, "partial");
  // A folder and a link with a leftover's name are not files to delete.
  mkdir((data + "folder.exe.tmp").c_str(), 0700);
  WriteFile(data + "kept-target", "kept");
  ASSERT_EQ(symlink((data + "kept-target").c_str(), (data + "link.exe.tmp").c_str()), 0);

  EXPECT_EQ(DeleteUnfinishedDownloads(), 4);
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.path), !c.goes) << c.path;
  EXPECT_TRUE(std::filesystem::is_directory(data + "folder.exe.tmp"));
  EXPECT_TRUE(std::filesystem::is_symlink(data + "link.exe.tmp"));
  EXPECT_TRUE(FileExists(data + "kept-target"));

  // Nothing is left to delete, and a missing cache folder is no fault.
  EXPECT_EQ(DeleteUnfinishedDownloads(), 0);
  std::filesystem::remove_all(cache);
  EXPECT_EQ(DeleteUnfinishedDownloads(), 0);
}

}  // namespace
