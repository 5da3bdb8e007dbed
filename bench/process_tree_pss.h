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

// Copies /proc/<pid>/smaps of every process of the tree into `folder` as
// "<prefix>-<comm>-<pid>.smaps", for a per-mapping comparison of two trees
// taken at the same moment of their runs (bench/smaps_compare.py), and the
// names of its threads as "<...>.threads".
void DumpTreeSmaps(pid_t root, const std::string& folder, const std::string& prefix);

}  // namespace bench
