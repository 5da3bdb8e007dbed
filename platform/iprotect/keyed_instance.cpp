/*
 * An instance holds string properties, which fall back to kDefaults, and up to two public keys in
 * slots 0 and 1. SetPublicKey optionally checks a SHA-256 digest of the key text, then reads the
 * key as an RSA modulus in hex, a base64 DER key, or an SM2 point or DER, checks its size and
 * stores it. Seal reads the algorithm, anti-replay and cipher-format properties and builds the
 * factor, a NUL and the content. It encrypts that with the key in slot 0, or else slot 1, using
 * RSA-OAEP with SHA-256 or SM2, wipes the plaintext copy and returns the ciphertext as hex or
 * base64.
 */
#include "iprotect/keyed_instance.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "iprotect/codec.h"
#include "iprotect/library_memory.h"

namespace iprotect {
namespace {

constexpr int kMaxKeyBits = 4096;
constexpr int kMinKeyBits = 1024;
constexpr std::size_t kMaxFactorLength = 64;
// OAEP with SHA-256 uses 2 * 32 + 2 = 66 bytes of the key's size. A 2048-bit (256-byte) key
// therefore carries at most 190 bytes of factor, NUL and content.
constexpr std::size_t kOaepSha256Overhead = 66;
constexpr std::size_t kMaxSm2Plaintext = 1024;

// Used when a caller never set an option.
constexpr std::pair<std::string_view, std::string_view> kDefaults[] = {
    {"anti-replay-type", "timestamp"},
    {"algorithm", "rsa-rc4"},
    {"cipher-format-type", "layer1_raw_hex"},
    {"fingermark-type", "type_0"},
    {"plaintext-convert-type", "none"},
    {"accept-regexp", "[:print:]+"},
    {"required-content-type", "0"},
    {"max-length", "20"},
    {"min-length", "6"},
    {"degree-rule", "rule_3"},
};

// Empty text does not count as hex.
bool IsHex(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Builds an RSA public key from the modulus with the exponent fixed at 65537 (RSA_F4). Every
// object is freed on every path, including ones never created, since these OpenSSL free calls
// accept null.
EVP_PKEY* KeyFromModulus(std::string_view hex) {
  const std::string text(hex);
  BIGNUM* n = nullptr;
  BIGNUM* e = BN_new();
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  if (BN_hex2bn(&n, text.c_str()) > 0 && e != nullptr && BN_set_word(e, RSA_F4) == 1 && builder != nullptr &&
      OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
      OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e) == 1 &&
      (params = OSSL_PARAM_BLD_to_param(builder)) != nullptr && ctx != nullptr && EVP_PKEY_fromdata_init(ctx) == 1) {
    if (EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) != 1) key = nullptr;
  }
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);
  BN_free(e);
  BN_free(n);
  return key;
}

// An SM2 public key from its uncompressed point (04 || x || y) in hex.
EVP_PKEY* Sm2KeyFromPoint(std::string_view hex) {
  // Pairs of hex digits become bytes; SetPublicKey has already required 130 digits.
  std::string point;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    point.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  // A writable array, because OSSL_PARAM_construct_utf8_string takes a non-const char pointer.
  char group[] = "SM2";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
      OSSL_PARAM_construct_end(),
  };
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr);
  EVP_PKEY* key = nullptr;
  if (ctx == nullptr || EVP_PKEY_fromdata_init(ctx) != 1 ||
      EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) != 1) {
    key = nullptr;
  }
  EVP_PKEY_CTX_free(ctx);
  return key;
}

bool IsSm2(const EVP_PKEY* key) { return EVP_PKEY_is_a(key, "SM2") == 1; }

EVP_PKEY* KeyFromDer(std::string_view der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  // d2i_PUBKEY reads a DER SubjectPublicKeyInfo and answers null for input it cannot parse.
  return d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
}

}  // namespace

void KeyedInstance::KeyDeleter::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

KeyedInstance::KeyedInstance() = default;
KeyedInstance::~KeyedInstance() = default;
KeyedInstance::KeyedInstance(KeyedInstance&&) noexcept = default;
KeyedInstance& KeyedInstance::operator=(KeyedInstance&&) noexcept = default;

// A stored value, even an empty one, shadows the default from then on.
void KeyedInstance::SetProperty(std::string_view key, std::string_view value) {
  m_properties.insert_or_assign(std::string(key), std::string(value));
}

// Order of lookup: the set value, then the default, then empty. "anti-replay-factor" has no
// default, so it reads "" until it is set.
std::string KeyedInstance::Property(std::string_view key) const {
  if (const auto found = m_properties.find(key); found != m_properties.end()) return found->second;
  for (const auto& [name, value] : kDefaults) {
    if (name == key) return std::string(value);
  }
  return {};
}

std::optional<Failure> KeyedInstance::SetPublicKey(int index, std::string_view type, std::string_view value,
                                                   std::string_view hmac) {
  if (index != 0 && index != 1) return Failure{kParameterInvalid, "key index must be 0 or 1"};
  // The digest is taken over the key text exactly as given and compared without regard to case.
  if (!hmac.empty()) {
    const std::optional<std::string> digest = DigestHex("SHA256", value);
    if (!digest || !EqualsIgnoringCase(*digest, hmac)) {
      return Failure{kKeyDigestMismatch, "public key digest does not match"};
    }
  }
  Key key;
  if (type == "modulus") {
    // Leading zeros are not counted toward the size: 1026 digits starting with "00" count as 1024
    // digits, 4096 bits, which is still allowed.
    std::string_view digits = value.substr(std::min(value.find_first_not_of('0'), value.size()));
    if (!IsHex(value)) return Failure{kKeyFormatInvalid, "modulus is not hexadecimal"};
    if (digits.size() * 4 > kMaxKeyBits) return Failure{kKeyTooBig, "public key is too big"};
    key.reset(KeyFromModulus(value));
    if (!key) return Failure{kKeyModulusInvalid, "modulus gives no key"};
  } else if (type == "der") {
    const std::optional<std::string> der = FromBase64(value);
    if (!der) return Failure{kKeyDerInvalid, "public key is not base64"};
    key.reset(KeyFromDer(*der));
    if (!key) return Failure{kKeyDerInvalid, "public key does not decode"};
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA && !IsSm2(key.get())) {
      return Failure{kKeyUnusable, "public key is neither an RSA nor an SM2 key"};
    }
    if (EVP_PKEY_get_bits(key.get()) > kMaxKeyBits) {
      return Failure{kKeyTooBig, "public key is too big"};
    }
  } else if (type == "sm2") {
    // The point in hex (04 || x || y), or a base64 SubjectPublicKeyInfo.
    if (IsHex(value)) {
      // 130 hex digits are two for 04 and 64 each for x and y.
      if (value.size() != 130 || !value.starts_with("04")) {
        return Failure{kKeyFormatInvalid, "sm2 point must be 04 followed by x and y"};
      }
      key.reset(Sm2KeyFromPoint(value));
    } else if (const std::optional<std::string> der = FromBase64(value)) {
      key.reset(KeyFromDer(*der));
    } else {
      return Failure{kKeyDerInvalid, "public key is not base64"};
    }
    // A base64 key that decodes to anything other than SM2 is refused for this type.
    if (!key || !IsSm2(key.get())) return Failure{kKeyUnusable, "not an sm2 public key"};
  } else {
    return Failure{kParameterInvalid, "unknown public key type"};
  }
  // The 1024-bit minimum applies to RSA keys only.
  if (!IsSm2(key.get()) && EVP_PKEY_get_bits(key.get()) < kMinKeyBits) {
    return Failure{kKeyUnusable, "public key is too small"};
  }
  // Every failure returns before this point, so a rejected key leaves the slot as it was; the
  // deleter frees the rejected key.
  m_keys[index] = std::move(key);
  return std::nullopt;
}

std::optional<Failure> KeyedInstance::Seal(std::string_view content, std::string& sealed) const {
  const std::string algorithm = Property("algorithm");
  // "rsa-rc4" is the name the front ends ask for; RC4 itself is broken, so
  // the text is sealed with RSA-OAEP alone, which short inputs allow. The
  // key decides: an SM2 key seals with SM2 whatever the name says.
  if (algorithm != "rsa-rc4" && algorithm != "rsa" && algorithm != "sm2") {
    return Failure{kUnknownAlgorithm, "unknown algorithm"};
  }
  // Slot 0 wins; slot 1 is used only while slot 0 is empty.
  EVP_PKEY* key = m_keys[0] ? m_keys[0].get() : m_keys[1].get();
  if (key == nullptr) return Failure{kPublicKeyNotReady, "no public key set"};

  std::string factor;
  const std::string replayType = Property("anti-replay-type");
  if (replayType == "timestamp") {
    factor = Property("anti-replay-factor");
    // Under "timestamp" the factor must be non-empty and at most 64 bytes. Under "none" the factor
    // stays empty and the block starts with the NUL.
    if (factor.empty()) return Failure{kFactorNotReady, "no anti-replay factor set"};
    if (factor.size() > kMaxFactorLength) return Failure{kFactorTooLong, "anti-replay factor too long"};
  } else if (replayType != "none") {
    return Failure{kParameterInvalid, "unknown anti-replay type"};
  }
  const std::string format = Property("cipher-format-type");
  if (format != "layer1_raw_hex" && format != "layer1_raw_base64") {
    return Failure{kParameterInvalid, "unknown cipher format"};
  }

  const bool sm2 = IsSm2(key);
  const std::size_t keyBytes = static_cast<std::size_t>(EVP_PKEY_get_size(key));
  // Example: a 2048-bit key is 256 bytes, so with a 13-byte factor the content may be at most 256
  // - 66 - 1 - 13 = 176 bytes.
  if (!sm2 && factor.size() + 1 + content.size() + kOaepSha256Overhead > keyBytes) {
    return Failure{kContentTooLong, "content too long for the key"};
  }
  if (sm2 && factor.size() + 1 + content.size() > kMaxSm2Plaintext) {
    return Failure{kContentTooLong, "content too long"};
  }
  std::string block;
  block.reserve(factor.size() + 1 + content.size());
  block = factor;
  block.push_back('\0');
  block.append(content);

  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  // SM2 encryption (with SM3, its default) for an SM2 key, RSA-OAEP with
  // SHA-256 for an RSA one.
  bool ok = ctx != nullptr && EVP_PKEY_encrypt_init(ctx) == 1 &&
            (sm2 || (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
                     EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) == 1));
  std::size_t cipherSize = 0;
  // The first call, with no output buffer, gives the largest ciphertext size. The second call
  // writes the ciphertext and sets cipherSize to the real size, which the resize below applies.
  ok = ok && EVP_PKEY_encrypt(ctx, nullptr, &cipherSize, reinterpret_cast<const unsigned char*>(block.data()),
                              block.size()) == 1;
  std::string cipher(ok ? cipherSize : 0, '\0');
  ok = ok && EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &cipherSize,
                              reinterpret_cast<const unsigned char*>(block.data()), block.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  // The plaintext block is wiped on both the success and the failure path before returning.
  Wipe(block.data(), block.size());
  if (!ok) return Failure{kEncryptFailed, "encryption failed"};
  cipher.resize(cipherSize);
  // Hex is upper case; base64 comes from the codec with no line breaks.
  sealed = format == "layer1_raw_hex" ? HexUpper(cipher) : Base64(cipher);
  return std::nullopt;
}

}  // namespace iprotect
