// Subject DNs a page asks certificates for: a name is refused with the
// library's failure or accepted, and an accepted one, printed as the
// certificate lists print DNs, reads back as the same name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "certenroll/subject_name.h"
#include "isign/certificate.h"
#include "isign/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string printed;
  try {
    printed = isign::DistinguishedName(certenroll::ParseSubjectName(text).get());
  } catch (const isign::Failure&) {
    return 0;
  }
  try {
    if (isign::DistinguishedName(certenroll::ParseSubjectName(printed).get()) != printed) std::abort();
  } catch (const isign::Failure&) {
    std::abort();
  }
  return 0;
}
