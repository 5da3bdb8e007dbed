#include "win32/instance_mutex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/in_child.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "win32/child_process.h"
#include "win32/last_error.h"

namespace {

using namespace win32;

constexpr wchar_t kName[] = L"804DC05C-6C4F-4D76-A344-3B5B773C795C";

using testing_support::InChildWithin;

int TryLock() {
  HANDLE mutex = CreateMutexW(TRUE_, kName);
  return mutex ? static_cast<int>(GetLastError() == ERROR_ALREADY_EXISTS) : 2;
}

// Whether `pid`, a child of this process, ended within `limit`; its status
// in `status`.
bool EndsWithin(pid_t pid, std::chrono::milliseconds limit, int* status) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

TEST(InstanceMutex, SecondProcessSeesAlreadyExistsUntilTheFirstIsKilled) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t test = getpid();
  const pid_t holder = fork();
  if (holder == 0) {
    // The holder and its child end with this test process whatever happens
    // to it: left paused, they would keep its output open and CTest would
    // wait for them until its time-out.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != test) _exit(3);
    // A grandchild as well, so the tree kill has a tree to end; made first,
    // so it does not share the lock's open file, and without the pipe, so
    // that a holder that dies before it answers ends the test's read.
    if (fork() == 0) {
      close(ready[0]);
      close(ready[1]);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      for (;;) pause();
    }
    HANDLE mutex = CreateMutexW(TRUE_, kName);
    const char state = mutex && GetLastError() == ERROR_SUCCESS ? 'y' : 'n';
    (void)!write(ready[1], &state, 1);
    for (;;) pause();
  }
  ASSERT_GT(holder, 0);
  close(ready[1]);
  // Whatever the checks below find, the holder does not outlive the test.
  struct HolderEnd {
    pid_t pid;
    ~HolderEnd() {
      if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } holderEnd{holder};
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  close(ready[0]);
  ASSERT_EQ(state, 'y');

  EXPECT_EQ(InChildWithin(std::chrono::seconds(30), TryLock), 1);
  EXPECT_TRUE(KillProcessTree(holder));
  int status = 0;
  ASSERT_TRUE(EndsWithin(holder, std::chrono::seconds(30), &status)) << "the tree kill did not end the holder";
  holderEnd.pid = 0;
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(InChildWithin(std::chrono::seconds(30), TryLock), 0);
}

TEST(InstanceMutex, RefusesNamesThatAreNotPlain) {
  for (const wchar_t* name : {L"", L"../x", L"a/b", L"a b"}) {
    SetLastError(0);
    EXPECT_EQ(CreateMutexW(TRUE_, name), nullptr) << name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  }
}

// Without a runtime folder the lock lives in a shared place; a folder there
// that another account could have made or can enter must not decide whether
// the client runs.
TEST(InstanceMutex, FallbackFolderMustBeOursAlone) {
  struct Case {
    const char* name;
    void (*prepare)(const std::string& folder);
    bool usable;
  } cases[] = {
      {"made by us", [](const std::string&) {}, true},
      {"ours with 0700", [](const std::string& f) { mkdir(f.c_str(), 0700); }, true},
      {"open to the group",
       [](const std::string& f) {
         mkdir(f.c_str(), 0700);
         chmod(f.c_str(), 0770);
       },
       false},
      {"open to everyone",
       [](const std::string& f) {
         mkdir(f.c_str(), 0700);
         chmod(f.c_str(), 01777);
       },
       false},
      {"a link to our own folder",
       [](const std::string& f) {
         mkdir((f + "-real").c_str(), 0700);
         (void)!symlink((f + "-real").c_str(), f.c_str());
       },
       false},
      {"a plain file",
       [](const std::string& f) {
         const int fd = open(f.c_str(), O_CREAT | O_WRONLY, 0600);
         close(fd);
       },
       false},
      // Only root can hand a folder to another account; as anyone else the
      // case is the same as "made by us".
      {"another account's",
       [](const std::string& f) {
         mkdir(f.c_str(), 0700);
         if (getuid() == 0) (void)!chown(f.c_str(), 4321, 4321);
       },
       getuid() != 0},
  };
  testing_support::ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
  for (const Case& c : cases) {
    testing_support::TempDir base;
    SetMutexFallbackBaseForTesting(base.path());
    const std::string folder = base.File("ridor-" + std::to_string(getuid()));
    c.prepare(folder);
    const MutexFolder found = FindMutexFolder();
    EXPECT_EQ(found.path, folder) << c.name;
    EXPECT_EQ(found.refusal.empty(), c.usable) << c.name << ": " << found.refusal;
    SetLastError(0);
    HANDLE mutex = CreateMutexW(TRUE_, kName);
    if (c.usable) {
      EXPECT_NE(mutex, nullptr) << c.name;
      EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << c.name;
      CloseHandle(mutex);
    } else {
      EXPECT_EQ(mutex, nullptr) << c.name;
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.name;
    }
  }
  SetMutexFallbackBaseForTesting("");
}

TEST(InstanceMutex, TheRefusalSaysWhichFolderAndWhy) {
  testing_support::ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
  testing_support::TempDir base;
  SetMutexFallbackBaseForTesting(base.path());
  const std::string folder = base.File("ridor-" + std::to_string(getuid()));
  mkdir(folder.c_str(), 0700);
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(FindMutexFolder().refusal, folder + " has mode 0755, not 0700");
  SetMutexFallbackBaseForTesting("");
}

// A runtime folder that is missing or not ours alone (a session environment
// kept across su or sudo, or one that outlived its session) would give every
// start a lock of its own: the lock then lives where a session without the
// variable keeps it, and a second start sees the first.
TEST(InstanceMutex, AnUnusableRuntimeFolderFallsBackToTheSharedOne) {
  struct Case {
    const char* name;
    void (*prepare)(const std::string& runtime);
    bool used;
  } cases[] = {
      {"ours with 0700", [](const std::string& r) { mkdir(r.c_str(), 0700); }, true},
      {"missing", [](const std::string&) {}, false},
      {"open to others",
       [](const std::string& r) {
         mkdir(r.c_str(), 0700);
         chmod(r.c_str(), 0755);
       },
       false},
      {"a plain file",
       [](const std::string& r) {
         const int fd = open(r.c_str(), O_CREAT | O_WRONLY, 0600);
         close(fd);
       },
       false},
      {"a link to our own folder",
       [](const std::string& r) {
         mkdir((r + "-real").c_str(), 0700);
         (void)!symlink((r + "-real").c_str(), r.c_str());
       },
       false},
      // Only root can hand a folder to another account.
      {"another account's",
       [](const std::string& r) {
         mkdir(r.c_str(), 0700);
         if (getuid() == 0) (void)!chown(r.c_str(), 4321, 4321);
       },
       getuid() != 0},
  };
  for (const Case& c : cases) {
    testing_support::TempDir base;
    SetMutexFallbackBaseForTesting(base.path());
    const std::string runtime = base.File("run");
    c.prepare(runtime);
    testing_support::ScopedEnv staleRuntime("XDG_RUNTIME_DIR", runtime);
    const MutexFolder found = FindMutexFolder();
    EXPECT_TRUE(found.refusal.empty()) << c.name << ": " << found.refusal;
    if (c.used) {
      EXPECT_EQ(found.path, runtime) << c.name;
      EXPECT_EQ(found.runtimeSkipped, "") << c.name;
    } else {
      EXPECT_EQ(found.path, base.File("ridor-" + std::to_string(getuid()))) << c.name;
      EXPECT_NE(found.runtimeSkipped.find(runtime), std::string::npos) << c.name << ": " << found.runtimeSkipped;
    }
    // Two starts in that environment: the second sees the first.
    HANDLE mutex = CreateMutexW(TRUE_, kName);
    ASSERT_NE(mutex, nullptr) << c.name;
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(InChildWithin(std::chrono::seconds(30), TryLock), 1) << c.name;
    CloseHandle(mutex);
  }
  SetMutexFallbackBaseForTesting("");
}

}  // namespace
