#pragma once
// The offline front-end package opened and proven: a 7z archive read into
// memory (sevenzip/memory_disk.h) whose qn_signature.txt is an RSA SHA-1
// signature, in hexadecimal text, over the exact bytes of its
// qn_digest.txt under the package key of the shipped Set.ini; the digest
// file lists every file the package may serve with its MD5, and may give
// its size in bytes:
//
//   {"version": "1.2.3.4",
//    "source": [{"url": "index.html", "digest": "<32 hex digits>"},
//               {"url": "js/app.js", "digest": "...", "size": 5120}]}
//
// Nothing is unpacked before it is vouched for: the two signed files are
// read first, alone, and only after the signature holds are the listed
// files unpacked, each only when the archive's header gives it the listed
// size (when there is one); files the list does not name are never
// unpacked. An archive whose header claims more than the memory disk's
// limits (an absolute cap, and a ratio to the archive's own size) is
// refused before anything of it is read. Every listed file is hashed once,
// at the opening; a file whose bytes do not match its digest or size, or
// that the archive lacks, is left out, and its requests go to the network.
// The memory holding the verified bytes is the process's own, so they need
// no second check when they are served.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class PackageContents {
 public:
  using Files = std::unordered_map<std::string, std::shared_ptr<const std::string>>;
  PackageContents(std::wstring version, Files files, std::size_t listed)
      : version_(std::move(version)), files_(std::move(files)), listed_(listed) {}

  // The digest file's "version".
  const std::wstring& Version() const { return version_; }
  // The verified bytes of the file listed under `path` ("js/app.js", exactly
  // as the digest file spells it), or null.
  std::shared_ptr<const std::string> Find(const std::string& path) const;
  std::size_t ServedCount() const { return files_.size(); }
  std::size_t ListedCount() const { return listed_; }

 private:
  const std::wstring version_;
  const Files files_;
  const std::size_t listed_;
};

struct PackageOpening {
  enum class Result {
    Verified,    // contents set
    Refused,     // signature invalid, or a digest file that is not the list above
    Unreadable,  // no file, not a 7z archive, damaged or truncated, or the two files missing
  };
  Result result = Result::Unreadable;
  std::shared_ptr<const PackageContents> contents;
  std::string reason;  // why it was not verified, for the log
};

// Opens and verifies the package at `archivePath`. Any thread; blocks
// while it reads and hashes.
PackageOpening OpenAndVerifyPackage(const std::wstring& archivePath);

// What the digest file says, or false when it is no such list: not a JSON
// object, "version" not text, "source" not an array of objects whose "url"
// and "digest" are text and whose "size", when given, is a whole number of
// bytes. A path listed twice keeps its first entry. Only the bytes before a
// NUL count.
struct DigestList {
  std::wstring version;
  std::unordered_map<std::string, std::string> digests;  // url -> MD5 hex
  std::unordered_map<std::string, std::uint64_t> sizes;  // url -> size, where the list gives one
};
bool ParseDigestList(std::string_view text, DigestList& list);
