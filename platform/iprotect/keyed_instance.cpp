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
constexpr std::size_t kOaepSha256Overhead = 66;

// Used when a caller never set an option.
constexpr std::pair<std::string_view, std::string_view> kDefaults[] = {
    {"anti-replay-type", "timestamp"},   {"algorithm", "rsa-rc4"},
    {"cipher-format-type", "layer1_raw_hex"}, {"fingermark-type", "type_0"},
    {"plaintext-convert-type", "none"},  {"accept-regexp", "[:print:]+"},
    {"required-content-type", "0"},      {"max-length", "20"},
    {"min-length", "6"},                 {"degree-rule", "rule_3"},
};

bool IsHex(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isxdigit(c) != 0;
  });
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

EVP_PKEY* KeyFromModulus(std::string_view hex) {
  const std::string text(hex);
  BIGNUM* n = nullptr;
  BIGNUM* e = BN_new();
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  if (BN_hex2bn(&n, text.c_str()) > 0 && e != nullptr && BN_set_word(e, RSA_F4) == 1 &&
      builder != nullptr && OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
      OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e) == 1 &&
      (params = OSSL_PARAM_BLD_to_param(builder)) != nullptr && ctx != nullptr &&
      EVP_PKEY_fromdata_init(ctx) == 1) {
    if (EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) != 1) key = nullptr;
  }
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);
  BN_free(e);
  BN_free(n);
  return key;
}

EVP_PKEY* KeyFromDer(std::string_view der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  return d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
}

}  // namespace

void KeyedInstance::KeyDeleter::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

KeyedInstance::KeyedInstance() = default;
KeyedInstance::~KeyedInstance() = default;
KeyedInstance::KeyedInstance(KeyedInstance&&) noexcept = default;
KeyedInstance& KeyedInstance::operator=(KeyedInstance&&) noexcept = default;

void KeyedInstance::SetProperty(std::string_view key, std::string_view value) {
  m_properties.insert_or_assign(std::string(key), std::string(value));
}

std::string KeyedInstance::Property(std::string_view key) const {
  if (const auto found = m_properties.find(key); found != m_properties.end()) return found->second;
  for (const auto& [name, value] : kDefaults) {
    if (name == key) return std::string(value);
  }
  return {};
}

std::optional<Failure> KeyedInstance::SetPublicKey(int index, std::string_view type,
                                                   std::string_view value,
                                                   std::string_view hmac) {
  if (index != 0 && index != 1) return Failure{kParameterInvalid, "key index must be 0 or 1"};
  if (!hmac.empty()) {
    const std::optional<std::string> digest = DigestHex("SHA256", value);
    if (!digest || !EqualsIgnoringCase(*digest, hmac)) {
      return Failure{kKeyDigestMismatch, "public key digest does not match"};
    }
  }
  Key key;
  if (type == "modulus") {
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
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
      return Failure{kKeyUnusable, "public key is not an RSA key"};
    }
    if (EVP_PKEY_get_bits(key.get()) > kMaxKeyBits) {
      return Failure{kKeyTooBig, "public key is too big"};
    }
  } else if (type == "sm2") {
    return Failure{kNotImplemented, "sm2 keys are not supported"};
  } else {
    return Failure{kParameterInvalid, "unknown public key type"};
  }
  if (EVP_PKEY_get_bits(key.get()) < kMinKeyBits) {
    return Failure{kKeyUnusable, "public key is too small"};
  }
  m_keys[index] = std::move(key);
  return std::nullopt;
}

std::optional<Failure> KeyedInstance::Seal(std::string_view content, std::string& sealed) const {
  const std::string algorithm = Property("algorithm");
  // "rsa-rc4" is the name the front ends ask for; RC4 itself is broken, so
  // the text is sealed with RSA-OAEP alone, which short inputs allow.
  if (algorithm != "rsa-rc4" && algorithm != "rsa") {
    return Failure{kUnknownAlgorithm, "unknown algorithm"};
  }
  EVP_PKEY* key = m_keys[0] ? m_keys[0].get() : m_keys[1].get();
  if (key == nullptr) return Failure{kPublicKeyNotReady, "no public key set"};

  std::string factor;
  const std::string replayType = Property("anti-replay-type");
  if (replayType == "timestamp") {
    factor = Property("anti-replay-factor");
    if (factor.empty()) return Failure{kFactorNotReady, "no anti-replay factor set"};
    if (factor.size() > kMaxFactorLength) return Failure{kFactorTooLong, "anti-replay factor too long"};
  } else if (replayType != "none") {
    return Failure{kParameterInvalid, "unknown anti-replay type"};
  }
  const std::string format = Property("cipher-format-type");
  if (format != "layer1_raw_hex" && format != "layer1_raw_base64") {
    return Failure{kParameterInvalid, "unknown cipher format"};
  }

  const std::size_t keyBytes = static_cast<std::size_t>(EVP_PKEY_get_size(key));
  if (factor.size() + 1 + content.size() + kOaepSha256Overhead > keyBytes) {
    return Failure{kContentTooLong, "content too long for the key"};
  }
  std::string block = factor;
  block.push_back('\0');
  block.append(content);

  std::string cipher(keyBytes, '\0');
  std::size_t cipherSize = cipher.size();
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  const bool ok =
      ctx != nullptr && EVP_PKEY_encrypt_init(ctx) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) == 1 &&
      EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &cipherSize,
                       reinterpret_cast<const unsigned char*>(block.data()), block.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  Wipe(block.data(), block.size());
  if (!ok) return Failure{kEncryptFailed, "encryption failed"};
  cipher.resize(cipherSize);
  sealed = format == "layer1_raw_hex" ? HexUpper(cipher) : Base64(cipher);
  return std::nullopt;
}

}  // namespace iprotect
