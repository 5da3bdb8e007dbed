#include "process_tree_pss.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

namespace bench {

namespace {

// Parent of every process now running.
std::multimap<pid_t, pid_t> ChildrenByParent() {
  std::multimap<pid_t, pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    long parent = 0;
    if (rest >> state >> parent) children.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(pid));
  }
  closedir(proc);
  return children;
}

std::string Comm(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(file, name);
  return name;
}

// Calls `visit` with `root` and every process below it, each once.
void ForEachInTree(pid_t root, const std::function<void(pid_t)>& visit) {
  const std::multimap<pid_t, pid_t> children = ChildrenByParent();
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t pid = pending.back();
    pending.pop_back();
    const auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it) pending.push_back(it->second);
    visit(pid);
  }
}

// The Pss line of the rollup, in KiB; -1 when unreadable.
std::int64_t RollupPss(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  std::int64_t value = 0;
  while (file >> key) {
    if (key == "Pss:" && file >> value) return value;
    file.ignore(1 << 20, '\n');
  }
  return -1;
}

}  // namespace

void DumpTreeSmaps(pid_t root, const std::string& folder, const std::string& prefix) {
  ForEachInTree(root, [&](pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    if (!in) return;
    const std::string base = folder + "/" + prefix + "-" + Comm(pid) + "-" + std::to_string(pid);
    std::ofstream(base + ".smaps") << in.rdbuf();
    // Its threads' names, one a line: which threads hold the stacks.
    std::ofstream threads(base + ".threads");
    if (DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
      while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/task/" + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        threads << name << "\n";
      }
      closedir(tasks);
    }
  });
}

TreePss ProcessTreePss(pid_t root) {
  TreePss result;
  ForEachInTree(root, [&](pid_t pid) {
    const std::int64_t kib = RollupPss(pid);
    if (kib < 0) {
      // A process that just ended has no rollup; one still there must have.
      if (std::ifstream("/proc/" + std::to_string(pid) + "/stat").good()) result.complete = false;
      return;
    }
    result.kib += kib;
    ++result.processes;
    result.parts.push_back(Comm(pid) + "=" + std::to_string(kib));
  });
  return result;
}

}  // namespace bench
