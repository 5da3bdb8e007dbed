// A double certificate's sealed encryption key as the authority sends it
// (the DER structure, given Base64-encoded as the page passes it): refused
// with the library's failure, or both sealed parts found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "certenroll/key_envelope.h"
#include "isign/certificate.h"
#include "isign/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = isign::Base64(isign::Bytes(data, data + size));
  try {
    const certenroll::KeyEnvelope envelope = certenroll::ParseKeyEnvelope(text);
    if (envelope.encryptedKey.empty() || envelope.wrappedKey.empty()) std::abort();
  } catch (const isign::Failure&) {
  }
  return 0;
}
