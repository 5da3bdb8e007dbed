/*
 * Builds the head of an upstream HTTP response from lines fed to Line one at a time. A status line
 * resets the head and records status and reason, header lines gather in block_, and a blank line
 * closes the block. An interim block (status below 200, other than 101) is parsed and dropped, so
 * only the final head sets done_, headers_ and length_.
 */
#include "cef/upstream_head.h"

#include <cstdlib>

namespace cef_internal {

void UpstreamHead::Line(std::string_view line) {
  if (line == "\r\n" || line == "\n") {
    // Parse expects a request, so a fixed request line is put before the gathered header lines.
    const std::optional<HttpRequestHead> parsed = HttpRequestHead::Parse("GET / HTTP/1.1\r\n" + block_);
    block_.clear();
    if (status_ >= 200 || status_ == 101) {
      done_ = true;
      if (parsed) {
        for (const auto& header : parsed->headers) {
          if (!IsHopByHop(header.first)) headers_.push_back(header);
        }
      }
      const std::optional<std::string> length = FindHeader(headers_, "Content-Length");
      // The length is taken only when the unfiltered parsed headers have no Transfer-Encoding.
      if (length && !FindHeader(parsed ? parsed->headers : HeaderList{}, "Transfer-Encoding")) {
        length_ = std::strtoll(length->c_str(), nullptr, 10);
      }
    }
    return;
  }
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a 100 Continue, say) starts the head again.
    headers_.clear();
    block_.clear();
    const size_t space = line.find(' ');
    status_ = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1)).c_str());
    const size_t reason = space == std::string_view::npos ? space : line.find(' ', space + 1);
    reason_ = reason == std::string_view::npos ? "" : std::string(line.substr(reason + 1));
    while (!reason_.empty() && (reason_.back() == '\n' || reason_.back() == '\r')) reason_.pop_back();
    return;
  }
  block_.append(line);
}

}  // namespace cef_internal
