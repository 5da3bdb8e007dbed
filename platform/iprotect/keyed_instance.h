#pragma once
// What a field and a util instance have in common: the options a page sets,
// up to two public keys of the bank's server, and sealing a text for that
// server. A sealed text is the anti-replay factor, a NUL byte and the text,
// encrypted under key 0 (key 1 when only that one is set) in the format the
// options name: with RSA-OAEP (SHA-256) for an RSA key, with SM2 encryption
// (SM3; the DER form C1 C3 C2 OpenSSL writes) for an SM2 key. Not thread-safe: the wraps lock.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "iprotect/error_codes.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace iprotect {

class KeyedInstance {
 public:
  KeyedInstance();
  ~KeyedInstance();
  KeyedInstance(KeyedInstance&&) noexcept;
  KeyedInstance& operator=(KeyedInstance&&) noexcept;

  void SetProperty(std::string_view key, std::string_view value);
  // The option's value, or the library's default for an option never set.
  std::string Property(std::string_view key) const;

  // Key types: "modulus" (the RSA modulus in hex, exponent 65537), "der"
  // (a base64 SubjectPublicKeyInfo of an RSA or SM2 key) and "sm2" (the SM2
  // point 04 || x || y in hex, or a base64 SubjectPublicKeyInfo). A non-empty `hmac` must be
  // the hex SHA-256 digest of `value`: it catches a key damaged on the way;
  // that the key is the bank's is up to the origin checks of the pages.
  std::optional<Failure> SetPublicKey(int index, std::string_view type, std::string_view value, std::string_view hmac);

  // Seals `content` into `sealed`; on failure `sealed` is left alone.
  std::optional<Failure> Seal(std::string_view content, std::string& sealed) const;

 private:
  struct KeyDeleter {
    void operator()(EVP_PKEY* key) const;
  };
  using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

  std::map<std::string, std::string, std::less<>> m_properties;
  Key m_keys[2];
};

}  // namespace iprotect
