#pragma once
// Whether this process has a shared object mapped whose path contains
// `part` (a library loaded at exec, or opened since and not closed).
#include <link.h>

#include <cstring>

namespace testing_support {

inline bool Mapped(const char* part) {
  struct Search {
    const char* part;
    bool found = false;
  } search{part};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name && std::strstr(info->dlpi_name, s->part)) s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

}  // namespace testing_support
