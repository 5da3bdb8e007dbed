// A client's request head as the proxy reads it, and the header-line checks
// it shares with the answers it writes. What the parser accepts holds no
// line break, NUL or blank where a reader could split it differently: its
// method and names are tokens, its values stay on their lines; and a head
// written again from what was read reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cef/proxy/http_message.h"

using namespace cef_internal;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool HasBreak(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The checks on their own: a token never holds a break, and the one-line
  // check is exactly "no CR, LF or NUL".
  Require(!IsToken(text) || !HasBreak(text));
  Require(IsOneLine(text) == !HasBreak(text));

  const auto head = HttpRequestHead::Parse(text);
  if (!head) return 0;
  Require(IsToken(head->method));
  Require(!head->target.empty() && head->target.find_first_of(std::string_view(" \t\r\n\0", 5)) == std::string::npos);
  Require(head->version == "HTTP/1.1" || head->version == "HTTP/1.0");
  Require(IsSafeHeaderList(head->headers));
  for (const auto& [name, value] : head->headers) {
    Require(!name.empty());
    Require(value.empty() ||
            (value.front() != ' ' && value.front() != '\t' && value.back() != ' ' && value.back() != '\t'));
  }
  (void)head->KeepAlive();

  std::string again = head->method + " " + head->target + " " + head->version + "\r\n";
  for (const auto& [name, value] : head->headers) again += name + ": " + value + "\r\n";
  again += "\r\n";
  const auto reread = HttpRequestHead::Parse(again);
  Require(reread && reread->method == head->method && reread->target == head->target &&
          reread->version == head->version && reread->headers == head->headers);
  return 0;
}
