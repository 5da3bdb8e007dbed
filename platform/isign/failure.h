#pragma once
// Inside the library a failed step throws Failure with the text the page will
// read; every public member of CiSignWrap catches it and turns it into the
// library's failure result and its last error, so nothing leaves the library
// as an exception.
#include <stdexcept>
#include <string>

namespace isign {

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace isign
