// The head of an upstream server's answer, line by line as libcurl hands it
// over. What comes out goes into the head the browser reads, so no line
// break may survive in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cef/proxy/upstream_head.h"

using namespace cef_internal;

namespace {

void MustBeOneLine(std::string_view text) {
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  UpstreamHead head;
  while (!text.empty() && !head.Done()) {
    const size_t end = text.find('\n');
    const size_t take = end == std::string_view::npos ? text.size() : end + 1;
    head.Line(text.substr(0, take));
    text.remove_prefix(take);
  }
  if (!head.Done()) return 0;
  MustBeOneLine(head.Reason());
  for (const auto& [name, value] : head.Headers()) {
    if (name.empty()) std::abort();
    MustBeOneLine(name);
    MustBeOneLine(value);
  }
  if (head.Length() < -1) std::abort();
  return 0;
}
