/*
 * Starts programs from argument lists with posix_spawnp and kills process trees found by scanning
 * /proc. StartProgram spawns the program, waits up to a settle time to judge whether the start
 * failed, then leaves a detached thread to reap the child. ShellExecuteExW chooses pkexec,
 * xdg-open or the file itself and passes the result to StartProgram. KillProcessTree and
 * KillChildProcessTrees build a parent-to-children map from /proc, stop every member with SIGSTOP
 * (each parent before its children), then send SIGKILL to all of them.
 */
#include "win32/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "win32/code_page.h"

extern char** environ;

namespace win32 {
namespace {

// Maps each parent pid to its children in one pass over /proc. Entries whose names are not numbers
// give atoi 0 and are skipped. A process that is gone before its stat file is read yields text
// without ")" and is skipped too.
std::map<pid_t, std::vector<pid_t>> ChildrenByParent() {
  std::map<pid_t, std::vector<pid_t>> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold blanks and parentheses: fields follow the last ")".
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    // After the ")" come the state letter and then the parent pid.
    fields >> state >> parent;
    children[parent].push_back(pid);
  }
  closedir(proc);
  return children;
}

// Stops `pid` before visiting its children, so `all` lists the tree parents first. The recursion
// goes as deep as the tree.
void StopTree(pid_t pid, const std::map<pid_t, std::vector<pid_t>>& children, std::vector<pid_t>& all) {
  kill(pid, SIGSTOP);
  all.push_back(pid);
  const auto it = children.find(pid);
  if (it == children.end()) return;
  for (pid_t child : it->second) StopTree(child, children, all);
}

bool IsExecutableFile(const std::wstring& file) {
  struct stat st {};
  const std::string path = WideToUtf8(file);
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool Exists(const std::wstring& file) {
  struct stat st {};
  return stat(WideToUtf8(file).c_str(), &st) == 0;
}

bool IsUrl(const std::wstring& file) {
  const std::size_t colon = file.find(L"://");
  return colon != std::wstring::npos && colon > 0;
}

}  // namespace

bool StartProgram(const std::vector<std::wstring>& argv, std::chrono::milliseconds settle, pid_t* pidOut) {
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<std::string> args;
  for (const auto& arg : argv) args.push_back(WideToUtf8(arg));
  std::vector<char*> pointers;
  // These pointers point into `args`, which must not change size after this loop.
  for (auto& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp reports a program that could not be executed (glibc waits
  // for the exec to happen before it returns).
  if (posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + settle;
  int status = 0;
  // Polls every 10 ms. With a 300 ms settle, a program that exits with status 1 after 50 ms gives
  // false, and one still running at 300 ms counts as started. A program that exits 0 in time gives
  // true but leaves pidOut unset.
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // A waitpid error also ends the wait, and the start is then taken as successful.
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (pidOut != nullptr) *pidOut = pid;
  // The detached thread reaps the child whenever it ends, so the child does not linger as a
  // zombie.
  std::thread([pid] {
    int ignored = 0;
    waitpid(pid, &ignored, 0);
  }).detach();
  return true;
}

BOOL ShellExecuteExW(const wchar_t* verb, const std::wstring& file, const std::vector<std::wstring>& args,
                     std::chrono::milliseconds settle) {
  // As on Windows, a file that does not exist is an error, not something for
  // the desktop's opener to complain about later.
  if (file.empty() || (!IsUrl(file) && !Exists(file))) return 0;
  std::vector<std::wstring> argv;
  if (verb != nullptr && std::wstring(verb) == L"runas") {
    argv = {L"pkexec", file};
  } else if (IsUrl(file) || !IsExecutableFile(file)) {
    argv = {L"xdg-open", file};
  } else {
    argv = {file};
  }
  // The caller's arguments are appended in every branch, including after pkexec's file and after
  // xdg-open's target.
  argv.insert(argv.end(), args.begin(), args.end());
  return StartProgram(argv, settle) ? 1 : 0;
}

bool KillProcessTree(pid_t pid) {
  // Signal 0 only checks that the process exists and may be signalled.
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  std::vector<pid_t> all;
  StopTree(pid, ChildrenByParent(), all);
  for (pid_t member : all) kill(member, SIGKILL);
  return true;
}

void KillChildProcessTrees() {
  const std::map<pid_t, std::vector<pid_t>> children = ChildrenByParent();
  // This process is the root of the map but is never stopped or killed; only its direct children
  // start trees.
  const auto own = children.find(getpid());
  if (own == children.end()) return;
  std::vector<pid_t> all;
  for (pid_t child : own->second) StopTree(child, children, all);
  for (pid_t member : all) kill(member, SIGKILL);
}

}  // namespace win32
