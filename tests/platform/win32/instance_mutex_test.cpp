#include "win32/instance_mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "win32/child_process.h"
#include "win32/last_error.h"

namespace {

using namespace win32;

constexpr wchar_t kName[] = L"804DC05C-6C4F-4D76-A344-3B5B773C795C";

// Runs `body` in a child process and answers its exit code.
template <class Body>
int InChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int TryLock() {
  HANDLE mutex = CreateMutexW(TRUE_, kName);
  return mutex ? static_cast<int>(GetLastError() == ERROR_ALREADY_EXISTS) : 2;
}

TEST(InstanceMutex, SecondProcessSeesAlreadyExistsUntilTheFirstIsKilled) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    // A grandchild as well, so the tree kill has a tree to end; made first,
    // so it does not share the lock's open file.
    if (fork() == 0) pause();
    HANDLE mutex = CreateMutexW(TRUE_, kName);
    const char state = mutex && GetLastError() == ERROR_SUCCESS ? 'y' : 'n';
    (void)!write(ready[1], &state, 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  close(ready[0]);
  ASSERT_EQ(state, 'y');

  EXPECT_EQ(InChild(TryLock), 1);
  EXPECT_TRUE(KillProcessTree(holder));
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(InChild(TryLock), 0);
}

TEST(InstanceMutex, RefusesNamesThatAreNotPlain) {
  for (const wchar_t* name : {L"", L"../x", L"a/b", L"a b"}) {
    SetLastError(0);
    EXPECT_EQ(CreateMutexW(TRUE_, name), nullptr) << name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  }
}

}  // namespace
