#pragma once
// RSA keys made at test time, in the forms a page hands the library, and the
// server's side of a sealed text.
#include <optional>
#include <string>

namespace iprotect_test {

class TestRsaKey {
 public:
  explicit TestRsaKey(int bits);
  ~TestRsaKey();
  TestRsaKey(const TestRsaKey&) = delete;
  TestRsaKey& operator=(const TestRsaKey&) = delete;

  std::string DerBase64() const;   // SubjectPublicKeyInfo, base64
  std::string ModulusHex() const;  // upper-case hex
  // Decrypts a sealed text in upper-case hex (or base64); nothing on failure.
  std::optional<std::string> Open(const std::string& sealed, bool base64 = false) const;

 private:
  void* m_key;  // EVP_PKEY
};

// An SM2 key made at test time and the server's side of a text sealed with it.
class TestSm2Key {
 public:
  TestSm2Key();
  ~TestSm2Key();
  TestSm2Key(const TestSm2Key&) = delete;
  TestSm2Key& operator=(const TestSm2Key&) = delete;

  std::string PointHex() const;   // 04 || x || y, upper-case hex
  std::string DerBase64() const;  // SubjectPublicKeyInfo, base64
  std::optional<std::string> Open(const std::string& sealedHex) const;

 private:
  void* m_key;  // EVP_PKEY
};

// Lower-case hex SHA-256 of `text`.
std::string Sha256Hex(const std::string& text);

// Keys are slow to make; each size is made once per test process.
const TestRsaKey& Key2048();
const TestRsaKey& Key1024();

}  // namespace iprotect_test
