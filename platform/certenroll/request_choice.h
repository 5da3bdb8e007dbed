#pragma once
// What a certificate request may ask for: the key types, their lengths and
// the digests each key type signs its request with.
#include <string_view>

#include "isign/certificate.h"
#include "isign/hash_algorithm.h"

namespace certenroll {

struct RequestChoice {
  isign::KeyKind kind = isign::KeyKind::Rsa;
  int bits = 0;
  const isign::HashAlgorithm* hash = nullptr;
  // A double certificate: the signing key will open the encryption key's
  // envelope.
  bool opensEnvelope = false;
};

// The request's key and digest for the caller's arguments (type and digest
// names ignore ASCII case; sub type 1 single, 2 double); throws
// isign::Failure for anything the table does not hold.
RequestChoice ChooseRequest(std::string_view certType, std::string_view digest, int subType, int keyLength);

}  // namespace certenroll
