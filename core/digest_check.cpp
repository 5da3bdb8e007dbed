/*
 * Compares a file's SHA-1 or MD5, or a buffer's MD5, against an expected hex text. Prefixes are
 * stripped from the expected text and both sides are upper-cased in ASCII. A missing path, a
 * folder, empty input or a read failure yields 0 instead of a digest.
 */
#include "core/digest_check.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "core/md5.h"
#include "core/sha1.h"
#include "win32/code_page.h"

namespace {

void RemoveAll(std::wstring& text, const std::wstring& part) {
  // Searching again from pos after the erase catches adjacent copies, so "md5:md5:AB" becomes
  // "AB"; copies anywhere in the text are removed, not only a leading one.
  for (auto pos = text.find(part); pos != std::wstring::npos; pos = text.find(part, pos)) {
    text.erase(pos, part.size());
  }
}

std::wstring WithoutPrefixes(std::wstring expected) {
  RemoveAll(expected, L"md5:");
  RemoveAll(expected, L"SHA1:");
  return expected;
}

std::wstring AsciiUpper(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

bool IsRegularFile(const std::wstring& path) {
  struct stat st {};
  // stat is given the UTF-8 form of the path; only a directory is rejected here.
  return stat(win32::WideToUtf8(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

int VerifyFileSha1(const std::wstring& path, const std::wstring& expected) {
  const std::wstring wanted = WithoutPrefixes(expected);
  if (path.empty() || wanted.empty() || !IsRegularFile(path)) return 0;
  Sha1Context context;
  Sha1Init(context);
  // A file that cannot be read whole has no digest to compare: it never
  // verifies, whatever the partial hash would say.
  if (!Sha1HashFile(context, path.c_str())) return 0;
  Sha1Final(context);
  return Sha1HexText(context) == AsciiUpper(wanted) ? 1 : 0;
}

int VerifyFileMd5(const std::wstring& path, const std::wstring& expected) {
  const std::wstring wanted = WithoutPrefixes(expected);
  if (path.empty() || wanted.empty() || !IsRegularFile(path)) return 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(win32::WideToUtf8(path).c_str(), "rb"));
  if (!file) return 0;
  Md5Context context;
  // Large reads, a multiple of the digest's block size and aligned to a cache
  // line: whole blocks are hashed straight from the buffer.
  struct alignas(64) Block {
    unsigned char bytes[1u << 16];
  };
  const auto block = std::make_unique<Block>();
  for (std::size_t got; (got = std::fread(block->bytes, 1, sizeof block->bytes, file.get())) > 0;) {
    Md5Update(context, block->bytes, got);
  }
  // A read error ends the loop just as end of file does; ferror tells them apart, so a half-read
  // file never matches.
  if (std::ferror(file.get()) != 0) return 0;
  // The digest text is narrow; it is widened and upper-cased before the compare.
  return AsciiUpper(win32::AnsiToWide(Md5HexDigest(context))) == AsciiUpper(wanted) ? 1 : 0;
}

int VerifyBufferMd5(const unsigned char* data, std::size_t length, const std::wstring& expected) {
  if (data == nullptr || length == 0 || expected.empty()) return 0;
  Md5Context context;
  Md5Update(context, data, length);
  return AsciiUpper(win32::AnsiToWide(Md5HexDigest(context))) == AsciiUpper(expected) ? 1 : 0;
}
