#include "win32/crash_handler.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <ucontext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "win32/message_loop.h"
#include "win32/thread.h"
#include "win32/window.h"

namespace {

using namespace win32;

std::string g_dumpPath;

LONG WriteDumpFilter(EXCEPTION_POINTERS* exception) {
  WriteCrashDump(g_dumpPath.c_str(), exception);
  // The child tells the test where it faulted (the instruction's address,
  // from the signal's context), in a file beside the dump.
  const auto* context = static_cast<const ucontext_t*>(exception->context);
  const std::string line = std::to_string(static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RIP]));
  const int fd = open((g_dumpPath + ".at").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    (void)!write(fd, line.data(), line.size());
    close(fd);
  }
  return EXCEPTION_EXECUTE_HANDLER;
}

__attribute__((no_sanitize("undefined"))) LONG CrashingFilter(EXCEPTION_POINTERS*) {
  volatile int* null = nullptr;
  return *null;
}

// Waits for the child with a deadline: a hang is a failure, not a stuck test.
int WaitWithDeadline(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ADD_FAILURE() << "the crashed child hung";
  return -1;
}

// A real fault on purpose: not a finding for the undefined-behaviour checks.
__attribute__((no_sanitize("undefined"))) void Crash() {
  volatile int* null = nullptr;
  *null = 1;
}

TEST(CrashHandler, ACrashInAChildLeavesADumpAndEndsWithoutHanging) {
  testing_support::TempDir dir;
  g_dumpPath = dir.File("RidorDump.dmp");
  { std::ofstream(g_dumpPath) << "old dump"; }
  const pid_t child = fork();
  if (child == 0) {
    SetUnhandledExceptionFilter(WriteDumpFilter);
    // On a worker thread, as a crash of a page job would be.
    std::thread([] { Crash(); }).join();
    _exit(0);
  }
  const int status = WaitWithDeadline(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGSEGV);
  std::ifstream dump(g_dumpPath);
  std::stringstream text;
  text << dump.rdbuf();
  EXPECT_NE(text.str().find("signal 11"), std::string::npos);
  EXPECT_NE(text.str().find("maps"), std::string::npos);
  EXPECT_EQ(text.str().find("old dump"), std::string::npos);
  // The stack goes through the signal's frame to the store that faulted
  // (the child is a fork: same addresses).
  std::uintptr_t faultAt = 0;
  std::ifstream(g_dumpPath + ".at") >> faultAt;
  ASSERT_NE(faultAt, 0u);
  const std::string all = text.str();
  const std::size_t stack = all.find("\nstack\n");
  const std::size_t maps = all.find("\nmaps\n");
  ASSERT_NE(stack, std::string::npos);
  ASSERT_NE(maps, std::string::npos);
  bool reached = false;
  std::size_t frames = 0;
  for (std::size_t at = all.find("[0x", stack); at < maps; at = all.find("[0x", at + 1)) {
    const std::uintptr_t address = std::stoull(all.substr(at + 3, 16), nullptr, 16);
    reached = reached || address == faultAt;
    ++frames;
  }
  EXPECT_TRUE(reached) << frames << " frames:\n" << all.substr(stack, maps - stack);
}

TEST(CrashHandler, AFaultInsideTheFilterStillEndsTheProcess) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer delivers a fault inside a signal handler itself";
#endif
  const pid_t child = fork();
  if (child == 0) {
    SetUnhandledExceptionFilter(CrashingFilter);
    Crash();
    _exit(0);
  }
  const int status = WaitWithDeadline(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGSEGV);
}

TEST(CrashHandler, AThreadsAlternateStackGoesWithTheThread) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator is not the one mallinfo2 reports on";
#endif
  // Threads that each get their stack and end, as a page job's thread does.
  std::atomic<int> prepared{0};
  const auto runThreads = [&](int count) {
    for (int i = 0; i < count; ++i) {
      std::thread([&] {
        PrepareThreadForCrashes();
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) ++prepared;
      }).join();
    }
  };
  // What a first thread makes once belongs to the level before.
  runThreads(1);
  const std::size_t before = mallinfo2().uordblks;
  constexpr int kThreads = 100;
  runThreads(kThreads);
  const std::size_t after = mallinfo2().uordblks;
  EXPECT_EQ(prepared.load(), kThreads + 1);
  // One stack kept per ended thread would be 64 KiB each: 6.4 MB here.
  EXPECT_LT(after, before + 256 * 1024) << "in use before " << before << ", after " << after;
}

// The hook of the child below: the place and the text, beside the dump.
void RecordEscape(const char* place, const char* what) noexcept {
  std::ofstream(g_dumpPath + ".escape") << place << ": " << what;
}

constexpr UINT kThrow = WM_APP + 7;

void ThrowAtAThreadsTop() {
  const HANDLE thread =
      BeginThread([]() -> DWORD { throw std::runtime_error("thrown on purpose"); }, ThreadStart::Running);
  WaitForSingleObject(thread, INFINITE);
}

void ThrowInAWindowProcedure() {
  const HWND hwnd = CreateWindowExW(0, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, [](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == kThrow) throw std::runtime_error("thrown on purpose");
    return 0;
  });
  PostMessageW(hwnd, kThrow, 0, 0);
  RunMessageLoop();
}

void ThrowAtAPlainThreadsTop() {
  std::thread([] { throw std::runtime_error("thrown on purpose"); }).join();
}

TEST(CrashHandler, AnExceptionAtALoopOrAThreadsTopIsReportedWithItsPlaceAndEndsAsACrash) {
  struct Case {
    void (*body)();
    std::string place;
  } cases[] = {
      {ThrowAtAThreadsTop, "the top of a thread of BeginThread"},
      {ThrowInAWindowProcedure, "the window procedure of message 0x8007"},
      {ThrowAtAPlainThreadsTop, "std::terminate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    testing_support::TempDir dir;
    g_dumpPath = dir.File("RidorDump.dmp");
    const pid_t child = fork();
    if (child == 0) {
      SetUnhandledExceptionFilter(WriteDumpFilter);
      SetEscapedExceptionHook(RecordEscape);
      c.body();
      _exit(0);
    }
    const int status = WaitWithDeadline(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGABRT);
    EXPECT_EQ(testing_support::ReadFile(g_dumpPath + ".escape"), c.place + ": thrown on purpose");
    EXPECT_NE(testing_support::ReadFile(g_dumpPath).find("signal 6"), std::string::npos);
  }
}

}  // namespace
