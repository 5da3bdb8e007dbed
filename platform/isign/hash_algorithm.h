#pragma once
// The hash names a page may give to Sign, and what each means for RSA
// PKCS#1 v1.5 signatures. A name that is not here is an error.
#include <string_view>

#include "isign/certificate.h"

namespace isign {

struct HashAlgorithm {
  const char* name;
  const EVP_MD* (*md)();
  // The DER of DigestInfo up to the digest itself (RFC 8017, section 9.2).
  std::string_view digestInfoPrefix;
  bool forRsa;
  bool forSm2;
};

inline constexpr std::string_view kDefaultHashName = "SHA256";
// Longer page text than this is no hash name.
inline constexpr std::size_t kMaxHashName = 16;

// The algorithm named (ASCII case does not count); "" names the default;
// null for any other name.
const HashAlgorithm* FindHash(std::string_view name);

Bytes Digest(const HashAlgorithm& hash, const Bytes& message);

}  // namespace isign
