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

// Lower-case hex SHA-256 of `text`.
std::string Sha256Hex(const std::string& text);

// Keys are slow to make; each size is made once per test process.
const TestRsaKey& Key2048();
const TestRsaKey& Key1024();

}  // namespace iprotect_test
