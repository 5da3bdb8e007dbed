// The offline package's digest file, whose text comes from the package: a
// list it accepts holds only what the file names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "browser/package_contents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DigestList list;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (ParseDigestList(text, list) && list.digests.size() > size) std::abort();
  return 0;
}
