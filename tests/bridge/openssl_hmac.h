/*
 * Gives the tests a reference digest from OpenSSL's one-shot HMAC call; each digest byte is
 * printed as two digits, so SHA-1's 20 bytes make the 40.
 */
#pragma once
// The bridge tests' independent HMAC-SHA1: OpenSSL's, as 40 upper-case
// hexadecimal digits.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bridge_test {

inline std::string OpenSslHmacSha1Hex(const std::string& input, const std::vector<unsigned char>& key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(input.data()),
       input.size(), digest, &length);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    // sizeof pair is 3: two digits and the terminating zero that snprintf writes.
    std::snprintf(pair, sizeof pair, "%02X", digest[i]);
    hex += pair;
  }
  return hex;
}

}  // namespace bridge_test
