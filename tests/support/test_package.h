#pragma once
// Offline front-end packages made by the tests: 7z archives written with
// libarchive (LZMA2), holding the files, qn_digest.txt with each file's MD5
// and qn_signature.txt signed with a key pair made for the test, whose
// public half goes into the shipped Set.ini.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// An RSA key pair of the test's own.
class PackageSigner {
 public:
  PackageSigner();
  ~PackageSigner();
  PackageSigner(const PackageSigner&) = delete;
  PackageSigner& operator=(const PackageSigner&) = delete;

  // "[PackageSignature]" with RsaModulus and RsaExponent, for Set.ini.
  std::string ShippedSettings() const;
  // The RSA PKCS #1 v1.5 SHA-1 signature of `data` as upper-case hex.
  std::string SignHex(const std::string& data) const;

 private:
  void* key_ = nullptr;  // EVP_PKEY
};

struct PackageEntry {
  std::string path;
  std::string bytes;
};

struct PackageSpec {
  std::string version = "1.0.0.0";
  // Listed in the digest file with their MD5, and put into the archive.
  std::vector<PackageEntry> files;
  // Digests listed in place of the files' own (a file that does not match).
  std::map<std::string, std::string> listedDigests;
  // Listed with a digest, but left out of the archive.
  std::vector<std::string> listedOnly;
  // Sizes the digest file gives for these files (none for the others).
  std::map<std::string, std::uint64_t> listedSizes;
  // The digest file's whole text instead of the one made from the above.
  std::optional<std::string> digestText;
  // The signature of other bytes than the digest file's.
  bool badSignature = false;
};

// The hex MD5 of `bytes`, lower case.
std::string Md5Hex(const std::string& bytes);
// The text of qn_digest.txt for `spec`.
std::string DigestText(const PackageSpec& spec);
// Writes a 7z archive of `entries` at `path` (LZMA2).
void Write7z(const std::string& path, const std::vector<PackageEntry>& entries);
// Writes the package of `spec`, signed by `signer`, at `path`.
void WritePackage(const std::string& path, const PackageSpec& spec, const PackageSigner& signer);
// Writes the files of that package (qn_digest.txt, qn_signature.txt and
// the files of `spec`) into `folder`, for the 7z program to pack.
void WritePackageFolder(const std::string& folder, const PackageSpec& spec, const PackageSigner& signer);
// Packs everything in `folder` into the 7z archive `archive` with Debian's
// 7z program and its `options` ("-mx1", "-ms=off"...); true when it did.
bool Pack7z(const std::string& archive, const std::string& folder, const std::vector<std::string>& options);

}  // namespace testing_support
