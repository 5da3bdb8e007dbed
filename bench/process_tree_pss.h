#pragma once
// Proportional set size (PSS) of a process and all its descendants, from
// /proc/<pid>/smaps_rollup: shared pages count once over the tree, split
// between the processes that map them, so the sum is what the tree costs.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct TreePss {
  std::int64_t kib = 0;
  int processes = 0;
  // "<comm>=<kib>" of each process, for the report.
  std::vector<std::string> parts;
  bool complete = true;  // false when a process's rollup could not be read
};

TreePss ProcessTreePss(pid_t root);

}  // namespace bench
