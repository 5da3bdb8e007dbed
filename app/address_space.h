#pragma once
// The web engine reserves large ranges of address space as it starts (its
// heaps and their guard regions), in this process and in each of its own:
// under a smaller limit (ulimit -v) it aborts inside its start. The start
// checks the limit first and says what the client needs.
#include <sys/resource.h>

#include <string>

// What the client needs: the engine's start took between 5.7 and 5.8 GiB in
// tries (WebKitGTK 2.50, the error page only); a gigabyte more leaves the
// pages room.
inline constexpr rlim_t kNeededAddressSpace = rlim_t{7} << 30;

// Empty when `limit` (a soft RLIMIT_AS in bytes, RLIM_INFINITY for none)
// leaves the engine room; otherwise one line for the user that says what the
// client needs.
std::string AddressSpaceProblem(rlim_t limit);
// The same for this process's own limit.
std::string AddressSpaceProblem();
