/*
 * Supplies the server side of the tests with OpenSSL. It generates RSA and SM2 keys at run time
 * and exports them as base64 SubjectPublicKeyInfo, modulus hex or point hex for the library to
 * load. Open methods decrypt what the library sealed. Anonymous helpers convert between bytes, hex
 * and base64 for these exports and inputs. Each key owns its EVP_PKEY and frees it in the
 * destructor. Key2048 and Key1024 hand out one shared key of each size.
 */
#include "test_rsa.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cctype>
#include <cstdio>

namespace iprotect_test {
namespace {

// The header holds keys as void*, so each OpenSSL call casts back to EVP_PKEY* here.
EVP_PKEY* Key(void* key) { return static_cast<EVP_PKEY*>(key); }

std::string ToBase64(const std::string& bytes) {
  // EVP_EncodeBlock writes 4 characters per 3 bytes, padded, plus a NUL. For example, 5 bytes need
  // 4·((5+2)/3) = 8 characters and a 9-byte buffer. The resize to the returned length drops the
  // NUL.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  text.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                              reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size())));
  return text;
}

std::optional<std::string> FromHex(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    // Odd lengths are refused above. Each pair of digits becomes one byte, and a pair sscanf
    // cannot read yields nullopt.
    if (std::sscanf(hex.c_str() + i, "%2X", &value) != 1) return std::nullopt;
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

std::optional<std::string> FromBase64(const std::string& text) {
  std::string bytes(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts 3 bytes for every 4 characters, padding included. A 4-character text
  // ending in "==" returns 3 and is cut to its 1 real byte.
  bytes.resize(n - (text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0));
  return bytes;
}

}  // namespace

TestRsaKey::TestRsaKey(int bits) : m_key(EVP_RSA_gen(static_cast<unsigned>(bits))) {}
TestRsaKey::~TestRsaKey() { EVP_PKEY_free(Key(m_key)); }

std::string TestRsaKey::DerBase64() const {
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(Key(m_key), &der);
  std::string bytes(reinterpret_cast<char*>(der), size);
  OPENSSL_free(der);
  return ToBase64(bytes);
}

std::string TestRsaKey::ModulusHex() const {
  BIGNUM* n = nullptr;
  EVP_PKEY_get_bn_param(Key(m_key), OSSL_PKEY_PARAM_RSA_N, &n);
  char* hex = BN_bn2hex(n);
  std::string text(hex);
  OPENSSL_free(hex);
  BN_free(n);
  return text;
}

std::optional<std::string> TestRsaKey::Open(const std::string& sealed, bool base64) const {
  const std::optional<std::string> cipher = base64 ? FromBase64(sealed) : FromHex(sealed);
  if (!cipher) return std::nullopt;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, Key(m_key), nullptr);
  // An RSA plaintext is never longer than its cipher, so a buffer of the cipher's size is enough.
  // EVP_PKEY_decrypt writes the real length into size.
  std::string plain(cipher->size(), '\0');
  std::size_t size = plain.size();
  // The padding must match the library's sealing, OAEP with SHA-256. Any failing step, including a
  // mismatched padding, yields nullopt.
  const bool ok = ctx != nullptr && EVP_PKEY_decrypt_init(ctx) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
                  EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) == 1 &&
                  EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(plain.data()), &size,
                                   reinterpret_cast<const unsigned char*>(cipher->data()), cipher->size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) return std::nullopt;
  plain.resize(size);
  return plain;
}

TestSm2Key::TestSm2Key() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2")) {}
TestSm2Key::~TestSm2Key() { EVP_PKEY_free(Key(m_key)); }

std::string TestSm2Key::PointHex() const {
  // 65 bytes hold an uncompressed point: the 04 prefix and 32-byte x and y.
  unsigned char point[65];
  std::size_t size = 0;
  EVP_PKEY_get_octet_string_param(Key(m_key), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &size);
  std::string hex;
  char digits[3];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", point[i]);
    hex += digits;
  }
  return hex;
}

std::string TestSm2Key::DerBase64() const {
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(Key(m_key), &der);
  std::string bytes(reinterpret_cast<char*>(der), size);
  OPENSSL_free(der);
  return ToBase64(bytes);
}

std::optional<std::string> TestSm2Key::Open(const std::string& sealedHex) const {
  const std::optional<std::string> cipher = FromHex(sealedHex);
  if (!cipher) return std::nullopt;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, Key(m_key), nullptr);
  std::size_t size = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(cipher->data());
  bool ok = ctx != nullptr && EVP_PKEY_decrypt_init(ctx) == 1 &&
            EVP_PKEY_decrypt(ctx, nullptr, &size, in, cipher->size()) == 1;
  std::string plain(ok ? size : 0, '\0');
  ok = ok && EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(plain.data()), &size, in, cipher->size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) return std::nullopt;
  plain.resize(size);
  return plain;
}

std::string Sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    // High nibble first, then low, in lower-case digits.
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 0x0F]);
  }
  return hex;
}

const TestRsaKey& Key2048() {
  // A function-local static, built on the first call and kept until the process ends.
  static const TestRsaKey key(2048);
  return key;
}

const TestRsaKey& Key1024() {
  static const TestRsaKey key(1024);
  return key;
}

}  // namespace iprotect_test
