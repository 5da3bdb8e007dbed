// The start-up pieces that need no window: the command-line scan, the stored
// protocol argument, the window size, the instance check and the crash filter.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "app/app_globals.h"
#include "app/command_line.h"
#include "app/crash_filter.h"
#include "app/main_window_size.h"
#include "app/single_instance.h"
#include "core/config_info.h"
#include "core/logger.h"
#include "core/paths.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"
#include "win32/instance_mutex.h"
#include "win32/message_loop.h"
#include "win32/module.h"
#include "win32/profile.h"
#include "win32/thread.h"
#include "win32/window.h"

namespace {

// One argument list and what ScanCommandLine must give for it: the sub-process flag and the
// protocol argument it kept, empty when none matched.
struct ScanCase {
  std::vector<std::wstring> args;
  bool subProcess;
  std::wstring orgId;
};

// The order of arguments decides the result: with "_OrgId=1" before "--type=gpu" the scan stops at
// the protocol argument and subProcess stays false, and with the order reversed it stops at
// "--type=gpu" with no protocol argument kept.
TEST(CommandLineScan, StopsAtTheFirstArgumentThatMatches) {
  const ScanCase cases[] = {
      {{L"/opt/ridor/ridor-client"}, false, L""},
      {{L"ridor-client", L"--type=renderer"}, true, L""},
      {{L"ridor-client", L"ridor://open?_OrgId=42"}, false, L"ridor://open?_OrgId=42"},
      // The protocol rule is tested first, within one argument too.
      {{L"ridor-client", L"--type=x&_OrgId=7"}, false, L"--type=x&_OrgId=7"},
      {{L"ridor-client", L"_OrgId=1", L"--type=gpu"}, false, L"_OrgId=1"},
      {{L"ridor-client", L"--type=gpu", L"_OrgId=1"}, true, L""},
      // "/R" and "/E" end the scan, so later markers are not seen.
      {{L"ridor-client", L"/R", L"--type=renderer"}, false, L""},
      {{L"ridor-client", L"/E", L"_OrgId=3"}, false, L""},
      // Only the exact texts stop it.
      {{L"ridor-client", L"/r", L"--type=renderer"}, true, L""},
      {{L"ridor-client", L"/RE", L"--type=renderer"}, true, L""},
      // The program path counts as an argument.
      {{L"/tmp/--type=odd/ridor-client"}, true, L""},
  };
  for (const ScanCase& c : cases) {
    const CommandLineScan scan = ScanCommandLine(c.args);
    // A failing case is labelled by its last argument, which is what tells most of the cases
    // apart.
    EXPECT_EQ(scan.subProcess, c.subProcess) << c.args.back();
    EXPECT_EQ(scan.orgIdArgument, c.orgId) << c.args.back();
  }
}

// The first line break wins over the length limit: 254 'z', a newline and 300 'x' keep the 254
// 'z'. With no break, 300 characters become 255, and exactly 255 are kept whole.
TEST(CommandLineScan, OrgIdIsCutAtTheFirstLineBreakAndAt255Characters) {
  const std::wstring long300(300, L'x');
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"a_OrgId=1", L"a_OrgId=1"},
      {L"a_OrgId=1\r\n[MainSite]\r\nUrl=http://evil", L"a_OrgId=1"},
      {L"a_OrgId=1\nUrl=x", L"a_OrgId=1"},
      {L"a_OrgId=1\rUrl=x", L"a_OrgId=1"},
      {long300, std::wstring(255, L'x')},
      {std::wstring(255, L'y'), std::wstring(255, L'y')},
      {std::wstring(254, L'z') + L"\n" + long300, std::wstring(254, L'z')},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CutOrgIdArgument(in), out);
}

TEST(CommandLineScan, SavingTheOrgIdWritesOnlyThatKey) {
  // Reset so the user config is loaded afresh from the Set.ini under the app-data path.
  g_userConfig.ResetForTesting();
  const std::wstring path = GetAppDataPath() + L"Set.ini";
  // The file says 2 while memory will say 1, so a save that wrote back every value would overwrite
  // this key.
  win32::WritePrivateProfileStringW(L"Language", L"Type", L"2", path);
  // A stale copy in memory must not write its other values back.
  g_userConfig->Load();
  g_userConfig->SetNumber(ConfigKey::Language, 1);
  // Only the text before the first line break may reach the file, so no [Mutex] section or PID key
  // appears.
  ASSERT_TRUE(SaveOrgIdArgument(L"x_OrgId=9\r\n[Mutex]\r\nPID=1"));
  EXPECT_EQ(win32::GetPrivateProfileStringW(L"URL_Protocol", L"URL_Protocol_Info", L"", 300, path), L"x_OrgId=9");
  EXPECT_EQ(win32::GetPrivateProfileStringW(L"Language", L"Type", L"", 10, path), L"2");
  EXPECT_EQ(win32::GetPrivateProfileStringW(L"Mutex", L"PID", L"", 10, path), L"");
}

// ReadMainWindowSize finds its Set.ini through the module path, so the module name is pointed into
// a temporary folder.
TEST(MainWindowSize, ValuesNotAbove0Give1202By802) {
  testing_support::TempDir dir;
  win32::SetModuleFileNameForTesting(win32::Utf8ToWideLossy(dir.File("ridor-client")));
  // Reset after the module path changes, so the program config is read from the new folder.
  g_programConfig.ResetForTesting();
  const std::wstring path = win32::Utf8ToWideLossy(dir.File("Set.ini"));
  struct Case {
    const wchar_t* width;
    const wchar_t* height;
    int w;
    int h;
  };
  // Width and height fall back separately: "1400" with "0" gives 1400 by 802. nullptr means the
  // key is not written at all.
  const Case cases[] = {
      {nullptr, nullptr, 1202, 802}, {L"0", L"0", 1202, 802},   {L"-5", L"-1", 1202, 802},
      {L"1400", L"0", 1400, 802},    {L"0", L"900", 1202, 900}, {L"1024", L"768", 1024, 768},
  };
  for (const Case& c : cases) {
    // Removed each round, so a key written for an earlier case is not read by a case that writes
    // none.
    std::filesystem::remove(dir.File("Set.ini"));
    if (c.width) win32::WritePrivateProfileStringW(L"WindowSize", L"Width", c.width, path);
    if (c.height) win32::WritePrivateProfileStringW(L"WindowSize", L"Height", c.height, path);
    const MainWindowSize size = ReadMainWindowSize();
    EXPECT_EQ(size.width, c.w) << (c.width ? c.width : L"none");
    EXPECT_EQ(size.height, c.h) << (c.height ? c.height : L"none");
  }
  // Restores the real module path and drops the config read from the temporary folder before later
  // tests run.
  win32::SetModuleFileNameForTesting(L"");
  g_programConfig.ResetForTesting();
}

// The forked child replaces its image with "sleep 30", or exits with 127 if the exec fails. The
// parent gets the child's pid.
pid_t StartSleep() {
  const pid_t child = fork();
  if (child == 0) {
    execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// SIGKILL and then waitpid reap the child, so its pid no longer names any process, not even a
// zombie.
void EndChild(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// Only a live process other than this one, running this same executable, counts: 0, -1, this
// process's own pid and pid 1 all give false.
TEST(SingleInstance, OnlyAnotherLiveProcessOfThisExecutableCounts) {
  EXPECT_FALSE(IsOwnInstance(0));
  EXPECT_FALSE(IsOwnInstance(-1));
  EXPECT_FALSE(IsOwnInstance(getpid()));
  EXPECT_FALSE(IsOwnInstance(1));  // another user's, another program

  // Until its exec, the forked child still runs this test's image, so the loop waits up to 200 × 5
  // ms = 1 s for that to change.
  const pid_t sleeper = StartSleep();
  // Wait until the child runs sleep, not our own image any more.
  for (int i = 0; i < 200 && IsOwnInstance(sleeper); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(IsOwnInstance(sleeper));
  EndChild(sleeper);
  EXPECT_FALSE(IsOwnInstance(sleeper));  // gone

  // Without an exec the child keeps this executable's image, and pause holds it alive until
  // EndChild kills it.
  const pid_t twin = fork();
  if (twin == 0) {
    pause();
    _exit(0);
  }
  EXPECT_TRUE(IsOwnInstance(twin));
  EndChild(twin);
}

// SaveInstancePid(false) records this process's pid, and SaveInstancePid(true) clears the record,
// which then reads back as 0.
TEST(SingleInstance, ThePidRecordComesAndGoes) {
  g_userConfig.ResetForTesting();
  SaveInstancePid(false);
  EXPECT_EQ(ReadInstancePid(), static_cast<int>(getpid()));
  SaveInstancePid(true);
  EXPECT_EQ(ReadInstancePid(), 0);
}

// A lock folder that another account could have made decides nothing: this
// start runs as the first instance, and the log names the folder and why.
TEST(SingleInstance, ARefusedLockFolderIsLoggedAndTheStartRuns) {
  // With XDG_RUNTIME_DIR emptied, the lock folder is looked for under the fallback base set below.
  testing_support::ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
  testing_support::TempDir base;
  testing_support::TempDir logDir;
  win32::SetMutexFallbackBaseForTesting(base.path());
  const std::string folder = base.File("ridor-" + std::to_string(getuid()));
  // mkdir's mode is reduced by the umask, while chmod sets 0777 exactly, which is the mode the
  // check refuses.
  mkdir(folder.c_str(), 0700);
  chmod(folder.c_str(), 0777);
  InitLogger(logDir.wpath(), L"testlog_client", LOGINFO);
  g_userConfig.ResetForTesting();
  win32::HANDLE mutex = nullptr;
  // Run with a null handle: no mutex is held, yet the pid record below is still written.
  EXPECT_EQ(ApplySingleInstance(&mutex), InstanceStart::Run);
  EXPECT_EQ(mutex, nullptr);
  EXPECT_EQ(ReadInstancePid(), static_cast<int>(getpid()));
  const std::string log = testing_support::ReadFile(win32::NativePath(g_pFilePolicy->GetCurrentFileName()));
  // The log is read before shutdown, and the pid record is cleared so later tests do not find this
  // process.
  ShutdownLogger();
  SaveInstancePid(true);
  win32::SetMutexFallbackBaseForTesting("");
  EXPECT_NE(log.find("[ SingleInstance ] no instance mutex (lock folder refused: " + folder +
                     " has mode 0777, not 0700): running without the single-instance rule"),
            std::string::npos)
      << log;
}

// Runs `body` in a child and answers its wait status; a child that hangs is
// killed and reported as such.
int RunChild(void (*body)()) {
  // Polls the child every 10 ms, 1000 times (about 10 s). The raw wait status it returns is meant
  // for WIFEXITED and WEXITSTATUS. A timeout gives -1, which no real status equals here.
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  for (int i = 0; i < 1000; ++i) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

// A real fault on purpose: not a finding for the undefined-behaviour checks.
__attribute__((no_sanitize("undefined"))) void CrashWithFilter() {
  // The filter is installed only in the child, so the test process itself keeps its default crash
  // handling.
  InstallCrashFilter(GetAppDataPath());
  // volatile keeps the store through the null pointer from being removed, so the fault really
  // happens.
  volatile int* null = nullptr;
  *null = 1;
}

void CrashAfterExitWasAsked() {
  // Set before the crash. The last test expects that no dump is written in this state.
  g_doExit = true;
  CrashWithFilter();
}

// The filter ends the child with a normal exit whose code is 128 + SIGSEGV (139 on Linux), so it
// is not a death by signal.
TEST(CrashFilter, ACrashReplacesTheDumpAndEnds) {
  const std::filesystem::path dump = win32::NativePath(GetAppDataPath() + L"RidorDump.dmp");
  { std::ofstream(dump) << "old dump"; }
  const int status = RunChild(CrashWithFilter);
  ASSERT_NE(status, -1) << "the crashed process hung";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGSEGV);
  ASSERT_TRUE(std::filesystem::exists(dump));
  std::ifstream in(dump);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("old dump"), std::string::npos);
  EXPECT_GT(text.size(), 0u);
}

// A crash while a page call's log lines are held writes them, and its own
// line after them, before the process ends.
TEST(CrashFilter, ACrashInsideABatchOfLogLinesWritesThemAndItsOwn) {
  testing_support::TempDir logDir;
  InitLogger(logDir.wpath(), L"testlog_client", LOGINFO);
  // This first line selects the day's file before the fork, so the child writes to the same file
  // and the parent can read it afterwards.
  WriteLog(L"Test", L"selects the day's file");
  const std::string path = win32::NativePath(g_pFilePolicy->GetCurrentFileName());
  const int status = RunChild([] {
    new LogLineBatch();  // still open when the crash comes
    WriteLog(L"Test", L"held before the crash");
    CrashWithFilter();
  });
  ShutdownLogger();
  ASSERT_NE(status, -1) << "the crashed process hung";
  const std::string log = testing_support::ReadFile(path);
  const std::size_t held = log.find("held before the crash");
  ASSERT_NE(held, std::string::npos) << log;
  // The search starts at the held line, so the crash line must come after it.
  EXPECT_NE(log.find("Corvessa.exe is crash!", held), std::string::npos) << log;
}

// An exception that reaches a message loop or a thread's top ends the
// process as a crash: a log line naming the place, the dump, no instance
// record left, and never a success.
constexpr win32::UINT kThrow = win32::WM_APP + 7;

// Throws only for kThrow. WM_APP is 0x8000, so kThrow is 0x8007, the number the expected log line
// shows.
win32::LRESULT ThrowingProc(win32::HWND, win32::UINT message, win32::WPARAM, win32::LPARAM) {
  if (message == kThrow) throw std::runtime_error("thrown by the handler");
  return 0;
}

// The child as the client: its instance record and the crash filter first.
void StartAsTheClient() {
  // The pid record is written first, so the test can check that the crash removed it.
  g_userConfig.ResetForTesting();
  SaveInstancePid(false);
  InstallCrashFilter(GetAppDataPath());
}

void ThrowFromAPostedMessage() {
  StartAsTheClient();
  // A message-only window (HWND_MESSAGE) is enough, since only its procedure is used.
  const win32::HWND hwnd = win32::CreateWindowExW(0, L"", 0, 0, 0, 0, 0, win32::HWND_MESSAGE, ThrowingProc);
  win32::PostMessageW(hwnd, kThrow, 0, 0);
  win32::RunMessageLoop();
}

void ThrowFromASentMessage() {
  StartAsTheClient();
  const win32::HWND hwnd = win32::CreateWindowExW(0, L"", 0, 0, 0, 0, 0, win32::HWND_MESSAGE, ThrowingProc);
  // The detached thread sends the message, so the throw happens in the procedure while the loop is
  // serving a send from another thread.
  std::thread([hwnd] { win32::SendMessageW(hwnd, kThrow, 0, 0); }).detach();
  win32::RunMessageLoop();
}

void ThrowFromAThreadOfTheLayer() {
  StartAsTheClient();
  // The wait never returns normally: the exception at the thread's top ends the process.
  const win32::HANDLE thread = win32::BeginThread(
      []() -> win32::DWORD { throw std::runtime_error("thrown by the handler"); }, win32::ThreadStart::Running);
  win32::WaitForSingleObject(thread, win32::INFINITE);
}

void ThrowFromAPlainThread() {
  StartAsTheClient();
  // An exception leaving a std::thread goes to std::terminate, which is the place the case
  // expects.
  std::thread([] { throw std::runtime_error("thrown by the handler"); }).join();
}

// Every case must end with exit code 128 + SIGABRT (134). The log must name the place, then show
// the crash line after it, the dump must mention signal 6 (SIGABRT), and the pid record must be
// gone.
TEST(CrashFilter, AnExceptionAtALoopOrAThreadsTopEndsTheProcessAsACrash) {
  struct Case {
    const char* name;
    void (*body)();
    std::string place;
  } cases[] = {
      {"posted message", ThrowFromAPostedMessage, "the window procedure of message 0x8007"},
      {"sent message", ThrowFromASentMessage, "the window procedure of message 0x8007"},
      {"thread of the layer", ThrowFromAThreadOfTheLayer, "the top of a thread of BeginThread"},
      {"plain thread", ThrowFromAPlainThread, "std::terminate"},
  };
  const std::filesystem::path dump = win32::NativePath(GetAppDataPath() + L"RidorDump.dmp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed for each case, so a dump left by an earlier case cannot pass this one's check.
    std::filesystem::remove(dump);
    testing_support::TempDir logDir;
    InitLogger(logDir.wpath(), L"testlog_client", LOGINFO);
    WriteLog(L"Test", L"selects the day's file");
    const std::string logPath = win32::NativePath(g_pFilePolicy->GetCurrentFileName());
    const int status = RunChild(c.body);
    ShutdownLogger();
    ASSERT_NE(status, -1) << "the process hung";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGABRT);
    const std::string log = testing_support::ReadFile(logPath);
    const std::size_t line =
        log.find("[ EscapedException ] an exception reached " + c.place + ": thrown by the handler");
    EXPECT_NE(line, std::string::npos) << log;
    // If the place line is missing, the search starts at 0, so this check still reports on its
    // own.
    EXPECT_NE(log.find("Corvessa.exe is crash!", line == std::string::npos ? 0 : line), std::string::npos) << log;
    EXPECT_NE(testing_support::ReadFile(dump.string()).find("signal 6"), std::string::npos);
    // Reset so the pid is read from the file the child changed, not from this process's copy in
    // memory.
    g_userConfig.ResetForTesting();
    EXPECT_EQ(ReadInstancePid(), 0);
  }
}

TEST(CrashFilter, ACrashAfterTheUserChoseToLeaveWritesNoDump) {
  const std::filesystem::path dump = win32::NativePath(GetAppDataPath() + L"RidorDump.dmp");
  std::filesystem::remove(dump);
  const int status = RunChild(CrashAfterExitWasAsked);
  ASSERT_NE(status, -1) << "the crashed process hung";
  EXPECT_TRUE(WIFEXITED(status));
  // Only a normal exit and the missing dump are checked here, not the exit code.
  EXPECT_FALSE(std::filesystem::exists(dump));
}

}  // namespace
