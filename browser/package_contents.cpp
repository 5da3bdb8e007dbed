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
    parsed.digests.emplace(item["url"].asString(), item["digest"].asString());
  }
  list = std::move(parsed);
  return true;
}

PackageOpening OpenAndVerifyPackage(const std::wstring& archivePath) {
  PackageOpening opening;
  std::string error;
  const std::unique_ptr<sevenzip::MemoryDisk> disk =
      sevenzip::MemoryDisk::ExtractToMemoryDisk(win32::NativePath(archivePath), {}, error);
  if (!disk) {
    opening.reason = error;
    return opening;
  }
  const std::shared_ptr<const std::string> signature = disk->Find(kSignatureFile);
  const std::shared_ptr<const std::string> digest = disk->Find(kDigestFile);
  if (!signature || !digest) {
    opening.reason = signature ? "no qn_digest.txt" : "no qn_signature.txt";
    return opening;
  }
  opening.result = PackageOpening::Result::Refused;
  // The signature file is the hexadecimal text and nothing else; the check
  // takes its exact length, so a NUL inside it fails.
  if (digest->size() > static_cast<std::size_t>(INT32_MAX) || signature->size() > static_cast<std::size_t>(INT32_MAX) ||
      VerifyRsaSha1Signature(signature->c_str(), reinterpret_cast<const unsigned char*>(digest->data()),
                             static_cast<int>(digest->size()), static_cast<int>(signature->size())) != 1) {
    opening.reason = "the signature does not verify";
    return opening;
  }
  DigestList list;
  if (!ParseDigestList(*digest, list)) {
    opening.reason = "qn_digest.txt is not a digest list";
    return opening;
  }
  PackageContents::Files files;
  files.reserve(list.digests.size());
  for (const auto& [path, md5] : list.digests) {
    std::shared_ptr<const std::string> bytes = disk->Find(path);
    if (bytes && SameDigest(Md5Of(*bytes), md5)) files.emplace(path, std::move(bytes));
  }
  opening.result = PackageOpening::Result::Verified;
  opening.contents = std::make_shared<const PackageContents>(list.version, std::move(files), list.digests.size());
  return opening;
}
