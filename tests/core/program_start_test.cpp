// Starting programs from argument lists, opening web addresses, handing over
// to the updater and ending process trees, with small scripts of the test
// standing in for the programs (and for xdg-open and pkexec on PATH).
#include "core/program_start.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/utility.h"
#include "core/registry_values.h"
#include "support/temp_dir.h"
#include "win32/child_process.h"
#include "win32/code_page.h"
#include "win32/module.h"
#include "win32/registry.h"

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Converts UTF-8 to wide text, replacing what cannot be converted.
std::wstring W(const std::string& text) { return win32::Utf8ToWideLossy(text); }

// Waits for a file that a started program writes.
std::string WaitForFile(const std::string& path) {
  // Polls for the .done marker up to 300 times, 10 ms apart, about three seconds. The script
  // writes the marker only after closing its output, and the file is read even if the marker never
  // comes.
  for (int i = 0; i < 300 && !FileExists(path + ".done"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ReadFile(path);
}

class ProgramStartTest : public testing::Test {
 protected:
  // dir/bin goes first on PATH so the bin/xdg-open and bin/pkexec scripts are found before real
  // ones. Window requests and error boxes are recorded in static vectors, which captureless
  // lambdas can reach.
  void SetUp() override {
    oldPath_ = std::getenv("PATH");
    setenv("PATH", (dir_.path() + "/bin:" + oldPath_).c_str(), 1);
    mkdir((dir_.path() + "/bin").c_str(), 0755);
    GetUtilityHooks() = {};
    GetUtilityHooks().request = [](MainWindowHandle window, WindowRequest request) {
      sent_.push_back({window, request});
    };
    GetUtilityHooks().showErrorBox = [](const std::wstring& text, const std::wstring&) { boxes_.push_back(text); };
    sent_.clear();
    boxes_.clear();
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    GetUtilityHooks() = {};
    win32::SetModuleFileNameForTesting(L"");
  }

  // A program that writes its argument count and arguments, one a line, to
  // `out`, then marks it done and exits with `status`.
  std::string Script(const std::string& name, const std::string& out, int status = 0) {
    const std::string path = dir_.File(name);
    // The output path is single-quoted inside the script, and each argument is printed with printf
    // so blanks and quotes come out unchanged.
    WriteFile(path, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + out +
                        "'\ntouch '" + out + ".done'\nexit " + std::to_string(status) + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }

  TempDir dir_;
  std::string oldPath_;
  static inline std::vector<std::pair<MainWindowHandle, WindowRequest>> sent_;
  static inline std::vector<std::wstring> boxes_;
};

TEST_F(ProgramStartTest, ArgumentWithBlanksQuotesAndSemicolonArrivesWhole) {
  const std::string out = dir_.File("args.txt");
  // Blanks, quotes, a semicolon, command substitutions and a pipe. If any shell parsed them, the
  // injected file would appear or the argument count would differ from 3.
  const std::string tricky = "a b \"c\" 'd'; touch " + dir_.File("injected") + " $(id) `id` | x";
  ASSERT_EQ(RunProgram(W(Script("prog", out)), {W(tricky), L"", L"last"}, false), 1);
  EXPECT_EQ(WaitForFile(out), "3\n" + tricky + "\n\nlast\n");
  EXPECT_FALSE(FileExists(dir_.File("injected")));
  EXPECT_TRUE(sent_.empty());
}

TEST_F(ProgramStartTest, FailedStartsAreReported) {
  EXPECT_EQ(RunProgram(W(dir_.File("missing")), {}, false), 0);
  // A script that exits with status 3 counts as a failed start even when closing is asked for, and
  // no close request is sent.
  EXPECT_EQ(RunProgram(W(Script("fails", dir_.File("f.txt"), 3)), {}, true), 0);
  EXPECT_EQ(RunProgram(L"", {}, false), 0);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(ProgramStartTest, CloseMainWindowSendsCloseToTheFrameworkWindow) {
  static int window;
  // The address of a static int serves as the framework's main window handle.
  GetUtilityHooks().frameworkMainWindow = [] { return static_cast<MainWindowHandle>(&window); };
  ASSERT_EQ(RunProgram(W(Script("prog", dir_.File("o.txt"))), {}, true), 1);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].first, &window);
  EXPECT_EQ(sent_[0].second, WindowRequest::Close);
}

TEST_F(ProgramStartTest, OnlyWebUrlsAreOpenedAsOneArgument) {
  const std::string out = dir_.File("opened.txt");
  // Stands in for xdg-open; it must receive the address as its only argument.
  Script("bin/xdg-open", out);
  struct Case {
    std::wstring url;
    bool opened;
  } cases[] = {
      {L"https://bank.example/help?a=1&b=2", true},
      {L"HTTP://bank.example/", true},
      {L"file:///etc/passwd", false},
      {L"/home/user/doc.pdf", false},
      {L"javascript:alert(1)", false},
      {L"https://", false},
      {L"https:///path", false},
      {L"https://bank.example/a b", false},
      {L"--help", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    // Output and marker are removed so each case waits only for its own run.
    std::remove(out.c_str());
    std::remove((out + ".done").c_str());
    EXPECT_EQ(OpenUrlInIE(c.url), c.opened ? 1 : 0) << win32::WideToUtf8(c.url);
    EXPECT_EQ(ShellOpenFile(c.url), c.opened ? 1 : 0) << win32::WideToUtf8(c.url);
    if (c.opened) {
      EXPECT_EQ(WaitForFile(out), "1\n" + win32::WideToUtf8(c.url) + "\n");
    }
  }
}

TEST_F(ProgramStartTest, ReplaceAndRestartClosesOnlyWhenTheUpdaterRuns) {
  win32::SetModuleFileNameForTesting(dir_.wpath() + L"ridor-client");
  static int window;
  // No updater exists beside the module path yet, so the call fails with one error box and no
  // close.
  EXPECT_FALSE(CUtility::ReplaceAndRestart(&window, nullptr));
  EXPECT_TRUE(sent_.empty());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], L"启动更新程序失败");

  const std::string out = dir_.File("updater.txt");
  // The updater script is placed beside the set module path and receives no arguments.
  Script(win32::WideToUtf8(kUpdaterFileName), out);
  EXPECT_TRUE(CUtility::ReplaceAndRestart(&window, nullptr));
  EXPECT_EQ(WaitForFile(out), "0\n");
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].second, WindowRequest::CloseProgram);
}

TEST_F(ProgramStartTest, ElevatedUpdaterGoesThroughPkexecAndARefusalKeepsTheClient) {
  win32::SetModuleFileNameForTesting(dir_.wpath() + L"ridor-client");
  WriteFile(dir_.File("ridor-client"), "");  // the running program's file exists
  const std::string out = dir_.File("pkexec.txt");
  Script(win32::WideToUtf8(kUpdaterFileName), dir_.File("unused.txt"));
  // Status 126 makes ReplaceAndRestart fail with an error box and no close; pkexec is passed the
  // updater's full path as its only argument.
  Script("bin/pkexec", out, 126);  // pkexec's answer when the user refuses
  static int window;
  EXPECT_FALSE(CUtility::ReplaceAndRestart(&window, L"runas"));
  EXPECT_EQ(WaitForFile(out), "1\n" + dir_.File(win32::WideToUtf8(kUpdaterFileName)) + "\n");
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(boxes_.size(), 1u);

  // The same call with pkexec exiting 0 succeeds and sends one close request.
  Script("bin/pkexec", out, 0);
  EXPECT_TRUE(CUtility::ReplaceAndRestart(&window, L"runas"));
  EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(ProgramStartTest, SelfElevateClosesAfterTheElevatedStart) {
  win32::SetModuleFileNameForTesting(dir_.wpath() + L"ridor-client");
  WriteFile(dir_.File("ridor-client"), "");  // the running program's file exists
  const std::string out = dir_.File("pkexec.txt");
  Script("bin/pkexec", out, 0);
  static int window;
  // pkexec is handed the running program's own path; after it starts, the program is asked to
  // close.
  CUtility::SelfElevate(&window);
  EXPECT_EQ(WaitForFile(out), "1\n" + dir_.File("ridor-client") + "\n");
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].second, WindowRequest::CloseProgram);
}

TEST_F(ProgramStartTest, VendorToolRunsFromTheUninstallersFolder) {
  const std::string out = dir_.File("tool.txt");
  Script("tool", out);
  // Two uninstall keys, one with a quoted path and one with a plain path followed by a switch. The
  // tool is found in the uninstaller's folder.
  WriteFile(win32::RegistryStorePath(), "[SOFTWARE\\Uninstall\\Quoted]\nUninstallString=\"" + dir_.File("uninst") +
                                            "\"\n"
                                            "[SOFTWARE\\Uninstall\\Plain]\nUninstallString=" +
                                            dir_.File("uninst") + " /S\n");
  RunUkeyVendorTool(L"SOFTWARE\\Uninstall\\Quoted", L"tool", {L"--manage"});
  EXPECT_EQ(WaitForFile(out), "1\n--manage\n");
  std::remove((out + ".done").c_str());
  // A tool name that leaves the folder and a key that does not exist start nothing. The 100 ms
  // wait then shows no marker appeared.
  RunUkeyVendorTool(L"SOFTWARE\\Uninstall\\Quoted", L"../tool", {});
  RunUkeyVendorTool(L"SOFTWARE\\Uninstall\\Missing", L"tool", {});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(FileExists(out + ".done"));
  std::remove(win32::RegistryStorePath().c_str());
}

bool Alive(pid_t pid) {
  // A killed child of a reaped process may linger as a zombie for a moment.
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  // The state letter follows the blank after the last ')' of /proc/<pid>/stat, since the command
  // name may hold ')'. A missing file reads as empty and counts as not alive.
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

TEST_F(ProgramStartTest, KillProcessTreeEndsTheDescendants) {
  const std::string pids = dir_.File("pids.txt");
  pid_t pid = 0;
  // The shell starts a background sleep whose pid it writes to the file, plus a nested sh running
  // sleep, then waits, so there are two levels of descendants.
  ASSERT_TRUE(win32::StartProgram({L"/bin/sh", L"-c", W("sleep 30 & echo $! > " + pids + "; sh -c 'sleep 30' & wait")},
                                  std::chrono::milliseconds(50), &pid));
  for (int i = 0; i < 200 && ReadFile(pids).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const pid_t grandchild = static_cast<pid_t>(std::atoi(ReadFile(pids).c_str()));
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(win32::KillProcessTree(pid));
  bool gone = false;
  // Polls for up to two seconds until both the child and the recorded grandchild are gone or
  // zombies.
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = !Alive(pid) && !Alive(grandchild);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
  // A negative pid is refused.
  EXPECT_FALSE(win32::KillProcessTree(-1));
}

}  // namespace
