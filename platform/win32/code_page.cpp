/*
 * Converts between wide text, UTF-8, UTF-16LE and a configurable ANSI code page. UTF-8 is encoded
 * and decoded by hand, while any other code page goes through iconv with UTF-8 as the bridge in
 * both directions. The code page name lives in a mutex-guarded string. An atomic flag mirrors
 * whether it is UTF-8, so the log's append can read it without the lock, and SetAnsiCodePage
 * updates both.
 */
#include "win32/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace win32 {
namespace {

std::mutex g_codePageMutex;
std::string g_codePage = "UTF-8";
// g_codePage is UTF-8: read without the lock by the log's conversion.
std::atomic<bool> g_codePageIsUtf8{true};

// All these spellings are stored as "UTF-8", so later comparisons against that exact name hold:
// SetAnsiCodePage("utf8") stores "UTF-8".
bool IsUtf8Name(const std::string& name) {
  return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

constexpr wchar_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at `in[pos]`; returns the code point or -1 and
// advances `pos` past what it consumed (one byte on error).
long DecodeOne(std::string_view in, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int extra;
  long cp;
  long min;
  // The lead byte sets the length. For C3 A9, C3 & E0 == C0 gives one extra byte and cp 3; the
  // loop then computes (3 << 6) | 0x29 = 0xE9.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    ++pos;
    return -1;
  }
  // The sequence needs bytes pos through pos + extra, so it is too short unless pos + extra is
  // below the size.
  if (pos + extra >= in.size()) {
    // Not enough bytes left for the sequence.
    ++pos;
    return -1;
  }
  for (int i = 1; i <= extra; ++i) {
    const unsigned char c = byte(pos + i);
    if ((c & 0xC0) != 0x80) {
      ++pos;
      return -1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it fails. Each
  // failure advances a single byte, so lossy decoding resumes at the very next byte.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return -1;
  }
  pos += extra + 1;
  return cp;
}

// A code point as it is written: what UTF-8 cannot carry becomes U+FFFD.
unsigned long Encodable(wchar_t c) {
  // The cast through uint32_t makes a negative wchar_t a large value, and that value, like any
  // surrogate, becomes U+FFFD, which takes three bytes.
  const unsigned long cp = static_cast<std::uint32_t>(c);
  return cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? kReplacement : cp;
}

std::size_t Utf8Size(unsigned long cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Writes Utf8Size(cp) bytes and returns the position after them. For 0xE9 it writes 0xC0 | 3 =
// 0xC3, then 0x80 | 0x29 = 0xA9.
char* PutUtf8(char* p, unsigned long cp) {
  if (cp < 0x80) {
    *p++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *p++ = static_cast<char>(0xC0 | (cp >> 6));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (cp >> 12));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (cp >> 18));
    *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return p;
}

// Appends `in` as UTF-8. Measured first, then written through a pointer: the
// log and every path go through here, and a byte-at-a-time append costs
// several times more; ASCII (most log text) is copied a byte a character.
void AppendUtf8(std::string& out, std::wstring_view in) {
  const std::size_t start = out.size();
  // The c >= 0 test keeps negative wchar_t values off this byte-copy path.
  if (std::all_of(in.begin(), in.end(), [](wchar_t c) { return c >= 0 && c < 0x80; })) {
    out.resize(start + in.size());
    std::transform(in.begin(), in.end(), out.begin() + static_cast<std::ptrdiff_t>(start),
                   [](wchar_t c) { return static_cast<char>(c); });
    return;
  }
  // Both passes use Encodable, so PutUtf8 writes exactly the number of bytes summed here.
  std::size_t bytes = 0;
  for (wchar_t c : in) bytes += Utf8Size(Encodable(c));
  out.resize(start + bytes);
  char* p = out.data() + start;
  for (wchar_t c : in) p = PutUtf8(p, Encodable(c));
}

// Runs iconv over the whole input; unconvertible input is replaced by
// `replacement` (already in the target encoding) and skipped by `skip` bytes.
std::string IconvAll(const std::string& to, const std::string& from, std::string_view in, std::string_view replacement,
                     std::size_t skip) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out;
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char buffer[4096];
  while (srcLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (rc == static_cast<std::size_t>(-1)) {
      // E2BIG only means the 4096-byte buffer filled. That output was already appended above, so
      // the loop carries on with the rest.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: replace and step over the bad input.
      out.append(replacement);
      const std::size_t step = std::min(skip, srcLeft);
      src += step;
      srcLeft -= step;
      // Resets the conversion state so a stateful encoding starts clean after the skipped bytes.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* dst = buffer;
  std::size_t dstLeft = sizeof buffer;
  // The final call with no input flushes any closing sequence that a stateful target still owes.
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buffer, static_cast<std::size_t>(dst - buffer));
  iconv_close(cd);
  return out;
}

}  // namespace

bool SetAnsiCodePage(const std::string& iconvName) {
  if (!IsUtf8Name(iconvName)) {
    iconv_t cd = iconv_open("WCHAR_T", iconvName.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
  }
  std::lock_guard lock(g_codePageMutex);
  g_codePage = IsUtf8Name(iconvName) ? "UTF-8" : iconvName;
  g_codePageIsUtf8.store(IsUtf8Name(iconvName), std::memory_order_relaxed);
  return true;
}

std::string GetAnsiCodePage() {
  std::lock_guard lock(g_codePageMutex);
  return g_codePage;
}

bool Utf8ToWide(std::string_view in, std::wstring& out) {
  out.clear();
  std::wstring result;
  result.reserve(in.size());
  std::size_t pos = 0;
  while (pos < in.size()) {
    const long cp = DecodeOne(in, pos);
    if (cp < 0) return false;
    result.push_back(static_cast<wchar_t>(cp));
  }
  out = std::move(result);
  return true;
}

std::wstring Utf8ToWideLossy(std::string_view in) {
  std::wstring result;
  result.reserve(in.size());
  std::size_t pos = 0;
  while (pos < in.size()) {
    const long cp = DecodeOne(in, pos);
    result.push_back(cp < 0 ? kReplacement : static_cast<wchar_t>(cp));
  }
  return result;
}

std::string WideToUtf8(std::wstring_view in) {
  std::string out;
  AppendUtf8(out, in);
  return out;
}

std::wstring AnsiToWide(std::string_view in) {
  const std::string cp = GetAnsiCodePage();
  if (cp == "UTF-8") return Utf8ToWideLossy(in);
  // Each byte that iconv rejects is replaced and skipped one at a time, then the result is decoded
  // leniently.
  const std::string utf8 = IconvAll("UTF-8", cp, in, "\xEF\xBF\xBD", 1);
  return Utf8ToWideLossy(utf8);
}

void AppendWideAsAnsi(std::string& out, std::wstring_view in) {
  // Reads the atomic flag instead of taking the mutex; on the UTF-8 path, text is appended
  // straight to `out`.
  if (!g_codePageIsUtf8.load(std::memory_order_relaxed)) {
    out += WideToAnsi(in);
    return;
  }
  AppendUtf8(out, in);
}

std::string WideToAnsi(std::wstring_view in) {
  const std::string cp = GetAnsiCodePage();
  const std::string utf8 = WideToUtf8(in);
  if (cp == "UTF-8") return utf8;
  // Step over one whole UTF-8 character at a time when it cannot be converted.
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t next = pos;
    // Here DecodeOne is used only to find where the character ends, since WideToUtf8's output is
    // valid UTF-8.
    DecodeOne(utf8, next);
    // Converts one character per iconv call, with skip equal to its length, so a character without
    // an equivalent becomes a single "?".
    std::string part = IconvAll(cp, "UTF-8", std::string_view(utf8).substr(pos, next - pos), "?", next - pos);
    out += part;
    pos = next;
  }
  return out;
}

std::wstring Utf16LeToWide(std::span<const unsigned char> bytes) {
  std::wstring out;
  out.reserve(bytes.size() / 2);
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const unsigned u = bytes[2 * i] | (bytes[2 * i + 1] << 8);
    // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600. A half without its partner becomes U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const unsigned v = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00)));
        ++i;
        continue;
      }
    }
    out.push_back((u >= 0xD800 && u <= 0xDFFF) ? kReplacement : static_cast<wchar_t>(u));
  }
  return out;
}

std::string WideToUtf16Le(std::wstring_view in) {
  std::string out;
  out.reserve(in.size() * 2);
  const auto put = [&](unsigned u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  };
  for (wchar_t c : in) {
    unsigned long cp = static_cast<std::uint32_t>(c);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    // Code points above U+FFFF are split into a surrogate pair: 0x1F600 - 0x10000 = 0xF600, which
    // gives D800 + 0x3D and DC00 + 0x200.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

}  // namespace win32
