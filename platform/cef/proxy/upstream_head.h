#pragma once
// The head of an upstream answer as libcurl hands it over, one line at a
// time: a status line, header lines, an empty line; interim answers (1xx
// but 101) start again with their successor's status line.
#include <cstdint>
#include <string>
#include <string_view>

#include "cef/proxy/http_message.h"

namespace cef_internal {

class UpstreamHead {
 public:
  // One line with its line end (CR LF or a bare LF, as libcurl takes it).
  void Line(std::string_view line);

  // True once the final head has ended.
  bool Done() const { return done_; }
  // The three digits of the status line; 0 when they are not there.
  int Status() const { return status_; }
  const std::string& Reason() const { return reason_; }
  // Without the hop-by-hop headers.
  const HeaderList& Headers() const { return headers_; }
  // The announced length, -1 when unknown or chunked.
  int64_t Length() const { return length_; }
  // The head announces its body's length in two different ways; such an
  // answer is not passed on.
  bool Refused() const { return refused_; }

 private:
  int status_ = 0;
  std::string reason_;
  HeaderList headers_;
  bool done_ = false;
  bool refused_ = false;
  int64_t length_ = -1;
};

}  // namespace cef_internal
