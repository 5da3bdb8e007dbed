// A vendor's management tool started from its uninstall key in the registry
// store file, with a stand-in tool that records its arguments.
#include "security/ukey_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "security/ukey_table.h"
#include "support/temp_dir.h"
#include "win32/registry.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

class UkeyManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    out_ = dir_.File("tool.txt");
    // The JS vendor's tool, as its package installed it beside its uninstaller.
    const std::string tool = dir_.File("certd_PELWA.exe");
    WriteFile(tool, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + out_ +
                        "'\ntouch '" + out_ + ".done'\n");
    chmod(tool.c_str(), 0755);
    WriteFile(win32::RegistryStorePath(),
              "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ETOKEY-4b91-90CB-F11EFF6DE18D_PELWA]\n"
              "UninstallString=\"" +
                  dir_.File("uninst.exe") + "\"\n");
  }
  void TearDown() override { std::remove(win32::RegistryStorePath().c_str()); }

  bool ToolRan() {
    for (int i = 0; i < 300 && !FileExists(out_ + ".done"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return FileExists(out_ + ".done");
  }

  TempDir dir_;
  std::string out_;
  CUkeyTable table_;
};

TEST_F(UkeyManagerTest, TheToolStartsFromTheUninstallersFolderWithItsParameter) {
  // A page may write the type in lower case.
  EXPECT_TRUE(OpenUkeyManager(table_, L"js"));
  ASSERT_TRUE(ToolRan());
  EXPECT_EQ(ReadFile(out_), "1\n-a\n");
}

TEST_F(UkeyManagerTest, AMissingUninstallKeyOrAnUnknownTypeStartsNothing) {
  // FT's package is not installed: the table names a tool, the registry no key.
  EXPECT_TRUE(OpenUkeyManager(table_, L"FT"));
  // WDC's uninstall key has no UninstallString; an unknown type has no entry.
  EXPECT_TRUE(OpenUkeyManager(table_, L"WDC"));
  EXPECT_FALSE(OpenUkeyManager(table_, L"XX"));
  EXPECT_FALSE(OpenUkeyManager(table_, L""));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(FileExists(out_ + ".done"));
}

}  // namespace
