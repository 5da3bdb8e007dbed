/*
 * Reads this process's soft address-space limit and compares it with what the web engine needs; a
 * shortfall becomes one line for the user, and a sufficient or unreadable limit gives an empty
 * string.
 */
#include "app/address_space.h"

namespace {

// Integer division truncates, so 1536 bytes reads "1 kB".
std::string Kilobytes(rlim_t bytes) { return std::to_string(bytes / 1024) + " kB"; }

}  // namespace

std::string AddressSpaceProblem(rlim_t limit) {
  if (limit == RLIM_INFINITY || limit >= kNeededAddressSpace) return {};
  return "the address-space limit (ulimit -v) of " + Kilobytes(limit) + " is below the " +
         Kilobytes(kNeededAddressSpace) + " the client's web engine needs: raise it, or lift it (ulimit -v unlimited)";
}

std::string AddressSpaceProblem() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return {};
  return AddressSpaceProblem(limit.rlim_cur);
}
