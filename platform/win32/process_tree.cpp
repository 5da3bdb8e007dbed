/*
 * Ends a process and its descendants on Linux through /proc. Descendants reads the parent of every
 * numeric entry under /proc and widens a list outward from the root, with ParentOf taking each
 * parent from the stat line. KillProcessTree can first compare the executables behind
 * /proc/<pid>/exe. It stops the root, then stops its descendants pass after pass until a pass
 * finds none new, and only then kills them all.
 */
#include "win32/process_tree.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace win32 {
namespace {

pid_t ParentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // The command name may hold spaces and brackets: fields follow the last ')'.
  const auto close = line.rfind(')');
  // The stat line reads "pid (name) S ppid ...", so the parent starts four characters after the
  // last ')': "12 (a b) S 7" gives 7.
  if (close == std::string::npos || close + 4 > line.size()) return -1;
  return static_cast<pid_t>(std::atoi(line.c_str() + close + 4));
}

std::vector<pid_t> Descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> processes;  // pid, parent
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      // Names such as "self" parse as 0 and are skipped.
      const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (pid > 0) processes.emplace_back(pid, ParentOf(pid));
    }
    closedir(proc);
  }
  std::vector<pid_t> tree{root};
  // The list grows while it is walked, so children of children are found too; the root is removed
  // at the end.
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, parent] : processes) {
      if (parent == tree[i]) tree.push_back(pid);
    }
  }
  tree.erase(tree.begin());
  return tree;
}

std::string ExecutableOf(pid_t pid) {
  char buffer[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

BOOL KillProcessTree(pid_t pid, KillScope scope) {
  // Never the calling process itself.
  if (pid <= 0 || pid == getpid()) return FALSE_;
  if (scope == KillScope::SameProgram) {
    const std::string target = ExecutableOf(pid);
    if (target.empty() || target != ExecutableOf(getpid())) return FALSE_;
  }
  if (kill(pid, SIGSTOP) != 0) return FALSE_;
  std::vector<pid_t> stopped;
  // Children started before the stop are stopped in turn until none is new.
  for (bool grew = true; grew;) {
    grew = false;
    for (pid_t child : Descendants(pid)) {
      if (std::find(stopped.begin(), stopped.end(), child) != stopped.end()) continue;
      kill(child, SIGSTOP);
      stopped.push_back(child);
      grew = true;
    }
  }
  kill(pid, SIGKILL);
  for (pid_t child : stopped) kill(child, SIGKILL);
  return TRUE_;
}

}  // namespace win32
