/*
 * Holds the fixed table of hashes that Sign accepts, finds entries by name, and hashes a message
 * with an entry's OpenSSL digest.
 */
#include "isign/hash_algorithm.h"

#include <array>
#include <strings.h>

namespace isign {
namespace {

using namespace std::string_view_literals;

// SM3 has no DigestInfo prefix and is marked for SM2 only; the other four entries are for RSA
// only.
const std::array kHashes{
    HashAlgorithm{"SHA1", EVP_sha1, "\x30\x21\x30\x09\x06\x05\x2b\x0e\x03\x02\x1a\x05\x00\x04\x14"sv, true, false},
    HashAlgorithm{"SHA256", EVP_sha256,
                  "\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20"sv, true, false},
    HashAlgorithm{"SHA384", EVP_sha384,
                  "\x30\x41\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x02\x05\x00\x04\x30"sv, true, false},
    HashAlgorithm{"SHA512", EVP_sha512,
                  "\x30\x51\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x03\x05\x00\x04\x40"sv, true, false},
    HashAlgorithm{"SM3", EVP_sm3, ""sv, false, true},
};

}  // namespace

const HashAlgorithm* FindHash(std::string_view name) {
  if (name.empty()) name = kDefaultHashName;
  for (const HashAlgorithm& hash : kHashes) {
    // Lengths must agree before the case-blind compare, so "sha256" finds SHA256 but "SHA" finds
    // nothing rather than matching a prefix.
    if (name.size() == std::char_traits<char>::length(hash.name) &&
        strncasecmp(name.data(), hash.name, name.size()) == 0) {
      return &hash;
    }
  }
  return nullptr;
}

Bytes Digest(const HashAlgorithm& hash, const Bytes& message) {
  Bytes digest(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  // An empty result means the digest failed; on success the EVP_MAX_MD_SIZE buffer is cut to the
  // real size, 32 bytes for SHA256.
  if (EVP_Digest(message.data(), message.size(), digest.data(), &size, hash.md(), nullptr) != 1) return {};
  digest.resize(size);
  return digest;
}

}  // namespace isign
