#include "cef/proxy/upstream_head.h"

namespace cef_internal {

namespace {

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Decimal digits only: a sign, blanks or a suffix make the length unknown.
int64_t ParseLength(std::string_view text) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos) return -1;
  int64_t value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

// Every Content-Length line, each of which may list values: all must be one
// number. Differing ones are read as the first by some and as the last by
// others (libcurl), which puts bytes of the body where a reader expects the
// next answer.
bool LengthsAgree(const HeaderList& headers, std::string_view& seen) {
  bool any = false;
  for (const auto& [name, value] : headers) {
    if (!IsSameHeaderName(name, "Content-Length")) continue;
    std::string_view rest = value;
    for (;;) {
      const size_t comma = rest.find(',');
      const std::string_view one = Trim(rest.substr(0, comma));
      if (any && one != seen) return false;
      seen = one;
      any = true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return true;
}

}  // namespace

void UpstreamHead::Line(std::string_view line) {
  if (done_) return;
  line = WithoutLineEnd(line);
  if (line.empty()) {
    if (status_ >= 200 || status_ == 101) {
      done_ = true;
      std::string_view length;
      if (!LengthsAgree(headers_, length)) {
        refused_ = true;
        return;
      }
      if (!length.empty() && !FindHeader(headers_, "Transfer-Encoding")) length_ = ParseLength(length);
      std::erase_if(headers_, [](const auto& header) { return IsHopByHop(header.first); });
    }
    return;
  }
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a 100 Continue, say) starts the head again:
    // "HTTP/1.1 200 OK", the reason may be missing.
    headers_.clear();
    status_ = 0;
    reason_.clear();
    const size_t space = line.find(' ');
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (rest.size() < 3 || rest.substr(0, 3).find_first_not_of("0123456789") != std::string_view::npos ||
        (rest.size() > 3 && rest[3] != ' ')) {
      return;
    }
    status_ = (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
    if (rest.size() > 4 && IsOneLine(rest.substr(4))) reason_ = rest.substr(4);
    return;
  }
  if (line.front() == ' ' || line.front() == '\t') {
    // An obsolete folded line continues the value before it.
    if (!headers_.empty() && IsOneLine(line)) headers_.back().second += " " + std::string(Trim(line));
    return;
  }
  // A line that is no header, or one that would break the browser's head,
  // is left out on its own; the rest of the head stays.
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = Trim(line.substr(colon + 1));
  if (!IsToken(name) || !IsOneLine(value)) return;
  headers_.emplace_back(std::string(name), std::string(value));
}

}  // namespace cef_internal
