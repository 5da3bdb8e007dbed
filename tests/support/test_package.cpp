/*
 * Builds signed front-end packages for tests. DigestText renders the JSON list of files and MD5s,
 * PackageSigner signs that text with a fresh RSA key, and PackageEntries puts digest, signature
 * and files together in that order. WritePackage stores them as a 7z archive through libarchive,
 * and WritePackageFolder writes them as loose files. Pack7z runs the external 7z program over such
 * a folder. PackageSpec fields let a test make the digest, signature or file list disagree on
 * purpose.
 */
#include "support/test_package.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "support/temp_dir.h"

extern char** environ;

namespace testing_support {

namespace {

// Writes two digits per byte, high nibble first: 0x0A becomes "0a" or "0A".
std::string Hex(const unsigned char* data, std::size_t size, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

// Escapes only double quotes and backslashes.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Each signer gets a new key, so its signatures verify only against its own ShippedSettings.
PackageSigner::PackageSigner() : key_(EVP_RSA_gen(1024)) {
  if (!key_) throw std::runtime_error("no RSA key");
}

PackageSigner::~PackageSigner() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

std::string PackageSigner::ShippedSettings() const {
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  // BN_bn2hex gives upper-case hex. Both BIGNUMs and both strings are freed before returning.
  EVP_PKEY_get_bn_param(static_cast<EVP_PKEY*>(key_), OSSL_PKEY_PARAM_RSA_N, &n);
  EVP_PKEY_get_bn_param(static_cast<EVP_PKEY*>(key_), OSSL_PKEY_PARAM_RSA_E, &e);
  char* nHex = BN_bn2hex(n);
  char* eHex = BN_bn2hex(e);
  std::string text = std::string("[PackageSignature]\nRsaModulus=") + nHex + "\nRsaExponent=" + eHex + "\n";
  OPENSSL_free(nHex);
  OPENSSL_free(eHex);
  BN_free(n);
  BN_free(e);
  return text;
}

std::string PackageSigner::SignHex(const std::string& data) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t size = 0;
  // Signs in two passes. The first call, with a null buffer, only reports the maximum size. The
  // second fills the buffer and sets `size` to the real length, which is what gets hex-encoded.
  if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha1(), nullptr, static_cast<EVP_PKEY*>(key_)) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(data.data()), data.size()) !=
          1) {
    throw std::runtime_error("cannot sign");
  }
  std::string signature(size, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    throw std::runtime_error("cannot sign");
  }
  return Hex(reinterpret_cast<const unsigned char*>(signature.data()), size, true);
}

std::string Md5Hex(const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &size, EVP_md5(), nullptr);
  return Hex(out, size, false);
}

std::string DigestText(const PackageSpec& spec) {
  if (spec.digestText) return *spec.digestText;
  std::string text = "{\"version\":" + JsonString(spec.version) + ",\"source\":[";
  bool first = true;
  auto add = [&](const std::string& path, const std::string& digest) {
    text += std::string(first ? "" : ",") + "{\"url\":" + JsonString(path) + ",\"digest\":" + JsonString(digest) + "}";
    first = false;
  };
  for (const PackageEntry& file : spec.files) {
    const auto listed = spec.listedDigests.find(file.path);
    add(file.path, listed == spec.listedDigests.end() ? Md5Hex(file.bytes) : listed->second);
    const auto size = spec.listedSizes.find(file.path);
    // Inserts before the closing brace of the entry just added, turning {..."digest":"d"} into
    // {..."digest":"d","size":5}.
    if (size != spec.listedSizes.end()) text.insert(text.size() - 1, ",\"size\":" + std::to_string(size->second));
  }
  // These paths have no bytes, so their digest is the MD5 of "absent " plus the path.
  for (const std::string& path : spec.listedOnly) add(path, Md5Hex("absent " + path));
  return text + "]}";
}

void Write7z(const std::string& path, const std::vector<PackageEntry>& entries) {
  // The writer turns names into UTF-16 through this thread's locale, which
  // must know UTF-8 for names beyond ASCII.
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  // uselocale affects only this thread. The previous locale is restored on both the error path and
  // the normal end. Without C.UTF-8 the thread keeps its locale.
  const locale_t previous = utf8 ? uselocale(utf8) : static_cast<locale_t>(0);
  archive* writer = archive_write_new();
  archive_write_set_format_7zip(writer);
  archive_write_set_format_option(writer, "7zip", "compression", "lzma2");
  if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK) {
    archive_write_free(writer);
    if (utf8) {
      uselocale(previous);
      freelocale(utf8);
    }
    throw std::runtime_error("cannot write " + path);
  }
  for (const PackageEntry& file : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, file.path.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(file.bytes.size()));
    archive_write_header(writer, entry);
    // Empty files get only a header.
    if (!file.bytes.empty()) archive_write_data(writer, file.bytes.data(), file.bytes.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  if (utf8) {
    uselocale(previous);
    freelocale(utf8);
  }
}

namespace {

std::vector<PackageEntry> PackageEntries(const PackageSpec& spec, const PackageSigner& signer) {
  const std::string digest = DigestText(spec);
  // The digest file comes first and the signature second. With badSignature the signed bytes end
  // in an extra space, so the signature does not match qn_digest.txt.
  std::vector<PackageEntry> entries{{"qn_digest.txt", digest},
                                    {"qn_signature.txt", signer.SignHex(spec.badSignature ? digest + " " : digest)}};
  entries.insert(entries.end(), spec.files.begin(), spec.files.end());
  return entries;
}

}  // namespace

void WritePackage(const std::string& path, const PackageSpec& spec, const PackageSigner& signer) {
  Write7z(path, PackageEntries(spec, signer));
}

void WritePackageFolder(const std::string& folder, const PackageSpec& spec, const PackageSigner& signer) {
  for (const PackageEntry& entry : PackageEntries(spec, signer)) {
    const std::filesystem::path file = std::filesystem::path(folder) / entry.path;
    // Entry paths may contain folders, such as "web/app.js", so parent folders are made first.
    std::filesystem::create_directories(file.parent_path());
    WriteFile(file.string(), entry.bytes);
  }
}

bool Pack7z(const std::string& archive, const std::string& folder, const std::vector<std::string>& options) {
  std::vector<std::string> args{"7z", "a", "-t7z", "-bd", archive};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(folder + "/.");
  std::vector<char*> argv;
  // argv points into the strings in `args`, so `args` must stay alive until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only stdout goes to /dev/null. stderr stays inherited.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp looks 7z up on PATH and passes this process's environment.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  // Also returns false when 7z was killed by a signal, not only on a non-zero exit.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testing_support
