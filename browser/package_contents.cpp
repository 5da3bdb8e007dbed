#include "browser/package_contents.h"

#include <cstdint>
#include <strings.h>

#include "core/json_text.h"
#include "core/md5.h"
#include "core/signature.h"
#include "sevenzip/memory_disk.h"
#include "win32/code_page.h"

namespace {

constexpr char kSignatureFile[] = "qn_signature.txt";
constexpr char kDigestFile[] = "qn_digest.txt";
// Far more than a front end's list of files or a signature of any key
// length needs; the signed files are read before anything is proven.
constexpr std::uint64_t kMaxDigestFileBytes = std::uint64_t{16} << 20;
constexpr std::uint64_t kMaxSignatureFileBytes = 64 * 1024;

bool SameDigest(const std::string& actual, const std::string& expected) {
  return actual.size() == expected.size() && strcasecmp(actual.c_str(), expected.c_str()) == 0;
}

std::string Md5Of(const std::string& bytes) {
  Md5Context context;
  Md5Update(context, bytes.data(), bytes.size());
  return Md5HexDigest(context);
}

}  // namespace

std::shared_ptr<const std::string> PackageContents::Find(const std::string& path) const {
  const auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second;
}

bool ParseDigestList(std::string_view text, DigestList& list) {
  text = text.substr(0, text.find('\0'));
  const std::optional<Json::Value> root = ParseJsonText(text);
  if (!root || !root->isObject()) return false;
  const Json::Value& version = (*root)["version"];
  const Json::Value& source = (*root)["source"];
  if (!version.isString() || !source.isArray()) return false;
  DigestList parsed;
  parsed.version = win32::Utf8ToWideLossy(version.asString());
  for (const Json::Value& item : source) {
    if (!item.isObject() || !item["url"].isString() || !item["digest"].isString()) return false;
    const Json::Value& size = item["size"];
    if (!size.isNull() && !size.isUInt64()) return false;
    const std::string url = item["url"].asString();
    if (!parsed.digests.emplace(url, item["digest"].asString()).second) continue;
    if (!size.isNull()) parsed.sizes.emplace(url, size.asUInt64());
  }
  list = std::move(parsed);
  return true;
}

PackageOpening OpenAndVerifyPackage(const std::wstring& archivePath) {
  PackageOpening opening;
  const std::string path = win32::NativePath(archivePath);
  std::string error;
  // First the signed list and its signature alone: nothing the signature
  // does not vouch for is unpacked before it has been checked.
  const std::unique_ptr<sevenzip::MemoryDisk> signedFiles = sevenzip::MemoryDisk::ExtractToMemoryDisk(
      path, {}, error,
      {.wants =
           [](const std::string& name, std::uint64_t size) {
             return (name == kDigestFile && size <= kMaxDigestFileBytes) ||
                    (name == kSignatureFile && size <= kMaxSignatureFileBytes);
           },
       .stopAfter = 2});
  if (!signedFiles) {
    opening.reason = error;
    return opening;
  }
  const std::shared_ptr<const std::string> signature = signedFiles->Find(kSignatureFile);
  const std::shared_ptr<const std::string> digest = signedFiles->Find(kDigestFile);
  if (!signature || !digest) {
    opening.reason = signature ? "no qn_digest.txt (or a larger one than any list)"
                               : "no qn_signature.txt (or a larger one than any signature)";
    return opening;
  }
  opening.result = PackageOpening::Result::Refused;
  // The signature file is the hexadecimal text and nothing else; the check
  // takes its exact length, so a NUL inside it fails.
  if (VerifyRsaSha1Signature(signature->c_str(), reinterpret_cast<const unsigned char*>(digest->data()),
                             static_cast<int>(digest->size()), static_cast<int>(signature->size())) != 1) {
    opening.reason = "the signature does not verify";
    return opening;
  }
  DigestList list;
  if (!ParseDigestList(*digest, list)) {
    opening.reason = "qn_digest.txt is not a digest list";
    return opening;
  }
  // Then the listed files alone, each no larger than the list says when it
  // gives a size (a file that is not is left out, as one whose digest
  // differs).
  const std::unique_ptr<sevenzip::MemoryDisk> disk =
      sevenzip::MemoryDisk::ExtractToMemoryDisk(path, {}, error,
                                                {.wants =
                                                     [&list](const std::string& name, std::uint64_t size) {
                                                       if (!list.digests.contains(name)) return false;
                                                       const auto listed = list.sizes.find(name);
                                                       return listed == list.sizes.end() || size == listed->second;
                                                     },
                                                 .stopAfter = list.digests.size()});
  if (!disk) {
    opening.result = PackageOpening::Result::Unreadable;
    opening.reason = error;
    return opening;
  }
  PackageContents::Files files;
  files.reserve(list.digests.size());
  for (const auto& [name, md5] : list.digests) {
    std::shared_ptr<const std::string> bytes = disk->Find(name);
    if (bytes && SameDigest(Md5Of(*bytes), md5)) files.emplace(name, std::move(bytes));
  }
  opening.result = PackageOpening::Result::Verified;
  opening.contents = std::make_shared<const PackageContents>(list.version, std::move(files), list.digests.size());
  return opening;
}
