#include "win32/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cwctype>
#include <vector>

#include "win32/code_page.h"
#include "win32/last_error.h"
#include "win32/text_file.h"

namespace win32 {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f'; }

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// A profile file is UTF-8 (or ASCII), or UTF-16 in either byte order when
// it starts with that byte-order mark, as Windows reads a Unicode profile;
// a write keeps the file's encoding.
enum class Encoding { Utf8, Utf16Le, Utf16Be };

std::string SwapPairs(std::string bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

std::wstring Decode(std::string_view bytes, Encoding encoding) {
  const auto units = [](std::string_view le) {
    return Utf16LeToWide({reinterpret_cast<const unsigned char*>(le.data()), le.size()});
  };
  switch (encoding) {
    case Encoding::Utf16Le:
      return units(bytes);
    case Encoding::Utf16Be:
      return units(SwapPairs(std::string(bytes)));
    case Encoding::Utf8:
      break;
  }
  return Utf8ToWideLossy(bytes);
}

std::string Encode(std::wstring_view text, Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf16Le:
      return WideToUtf16Le(text);
    case Encoding::Utf16Be:
      return SwapPairs(WideToUtf16Le(text));
    case Encoding::Utf8:
      break;
  }
  return WideToUtf8(text);
}

// One line of the file as read: its bytes and its line end (written back
// untouched unless the line is changed), both in the file's encoding, and
// what it means.
struct Line {
  enum class Kind { Other, Section, Key };
  std::string raw;  // without the line end
  std::string end;  // CR LF, LF, CR, or "" for a last line without one
  Kind kind = Kind::Other;
  std::wstring name;   // section name or key name, trimmed
  std::wstring value;  // key value, trimmed, quotes still on
};

struct Profile {
  std::vector<Line> lines;
  Encoding encoding = Encoding::Utf8;
  std::string bom;  // the byte-order mark the file starts with, kept
  // The line end of added lines: CR LF as Windows writes, unless the file
  // already ends its lines with LF alone.
  std::string newline = "\r\n";
};

Line ParseLine(std::string raw, std::string end, Encoding encoding) {
  Line line;
  line.raw = std::move(raw);
  line.end = std::move(end);
  std::wstring wide = Decode(line.raw, encoding);
  // A NUL ends what the profile reader sees of a line.
  if (const auto nul = wide.find(L'\0'); nul != std::wstring::npos) wide.resize(nul);
  std::wstring_view text = Trim(wide);
  if (text.empty()) return line;
  if (text.front() == L'[') {
    text.remove_prefix(1);
    const auto close = text.find(L']');
    if (close != std::wstring_view::npos) text = text.substr(0, close);
    line.kind = Line::Kind::Section;
    line.name = Trim(text);
    return line;
  }
  const auto eq = text.find(L'=');
  line.kind = Line::Kind::Key;
  if (eq == std::wstring_view::npos) {
    line.name = Trim(text);
  } else {
    line.name = Trim(text.substr(0, eq));
    line.value = Trim(text.substr(eq + 1));
  }
  return line;
}

// Lines end at CR LF, at LF or at a CR alone, as Windows reads profile files.
Profile ParseProfile(std::string_view content) {
  Profile profile;
  if (content.starts_with("\xFF\xFE")) {
    profile.encoding = Encoding::Utf16Le;
  } else if (content.starts_with("\xFE\xFF")) {
    profile.encoding = Encoding::Utf16Be;
  }
  // Text is read in units: a line end is a whole unit, never the half of a
  // UTF-16 character. An odd last byte is no character, and is dropped.
  const std::size_t unit = profile.encoding == Encoding::Utf8 ? 1 : 2;
  if (unit == 2) {
    profile.bom = content.substr(0, 2);
    content.remove_prefix(2);
    content.remove_suffix(content.size() % 2);
  }
  const auto at = [&](std::size_t i) -> unsigned {
    if (unit == 1) return static_cast<unsigned char>(content[i]);
    const auto a = static_cast<unsigned char>(content[i]), b = static_cast<unsigned char>(content[i + 1]);
    return profile.encoding == Encoding::Utf16Le ? a | (b << 8) : (a << 8) | b;
  };
  bool lf = false, crLf = false;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = start;
    while (end < content.size() && at(end) != '\r' && at(end) != '\n') end += unit;
    std::size_t next = end;
    if (end < content.size()) {
      next = end + unit;
      if (at(end) == '\r' && next < content.size() && at(next) == '\n') {
        next += unit;
        crLf = true;
      }
      lf = lf || at(end) == '\n';
    }
    profile.lines.push_back(ParseLine(std::string(content.substr(start, end - start)),
                                      std::string(content.substr(end, next - end)), profile.encoding));
    start = next;
  }
  profile.newline = Encode(lf && !crLf ? L"\n" : L"\r\n", profile.encoding);
  return profile;
}

// A line the write adds, in the file's encoding and with its line ends.
Line NewLine(const Profile& profile, std::wstring_view text) {
  return ParseLine(Encode(text, profile.encoding), profile.newline, profile.encoding);
}

// The file after a change: every line ends, the last one included.
std::string Serialize(const Profile& profile) {
  std::string out = profile.bom;
  for (const Line& line : profile.lines) {
    out += line.raw;
    out += line.end.empty() ? profile.newline : line.end;
  }
  return out;
}

// Index of the first line of the first section with that name, or npos.
std::size_t FindSection(const Profile& profile, std::wstring_view section) {
  for (std::size_t i = 0; i < profile.lines.size(); ++i) {
    const Line& line = profile.lines[i];
    if (line.kind == Line::Kind::Section && SameNoCase(line.name, section)) return i;
  }
  return std::string::npos;
}

// One past the last line that belongs to the section starting at `header`.
std::size_t SectionEnd(const Profile& profile, std::size_t header) {
  std::size_t i = header + 1;
  while (i < profile.lines.size() && profile.lines[i].kind != Line::Kind::Section) ++i;
  return i;
}

std::size_t FindKey(const Profile& profile, std::size_t header, std::wstring_view key) {
  const std::size_t end = SectionEnd(profile, header);
  for (std::size_t i = header + 1; i < end; ++i) {
    const Line& line = profile.lines[i];
    if (line.kind == Line::Kind::Key && SameNoCase(line.name, key)) return i;
  }
  return std::string::npos;
}

std::wstring Unquote(std::wstring_view value) {
  if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::wstring(value);
}

// The error a file that is refused leaves: one that is not a regular file
// (a FIFO, a device) is refused as a folder is.
DWORD FileError(int error) { return error == EINVAL ? ERROR_ACCESS_DENIED : ErrorOfErrno(error); }

// Reads and parses the file: ERROR_SUCCESS, or the error a look-up in a file
// that cannot be read leaves.
DWORD ReadProfile(const std::wstring& file, Profile& profile) {
  std::string content;
  if (!ReadFileBytes(file, content, kProfileFileLimit)) {
    return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : FileError(errno);
  }
  profile = ParseProfile(content);
  return ERROR_SUCCESS;
}

// Looks the key up in a parsed file. The error Windows leaves for the
// lookup: ERROR_SUCCESS when found, ERROR_FILE_NOT_FOUND when the section or
// the key is missing.
DWORD LookUp(const Profile& profile, std::wstring_view section, std::wstring_view key, std::wstring& value) {
  const std::size_t header = FindSection(profile, Trim(section));
  if (header == std::string::npos) return ERROR_FILE_NOT_FOUND;
  const std::size_t at = FindKey(profile, header, Trim(key));
  if (at == std::string::npos) return ERROR_FILE_NOT_FOUND;
  value = Unquote(profile.lines[at].value);
  return ERROR_SUCCESS;
}

// Looks the key up. The error Windows leaves for the lookup: ERROR_SUCCESS
// when found, ERROR_FILE_NOT_FOUND when the file, the section or the key is
// missing, ERROR_ACCESS_DENIED when the file cannot be read.
DWORD ReadValue(std::wstring_view section, std::wstring_view key, const std::wstring& file, std::wstring& value) {
  Profile profile;
  const DWORD error = ReadProfile(file, profile);
  return error != ERROR_SUCCESS ? error : LookUp(profile, section, key, value);
}

// What GetPrivateProfileStringW answers for a look-up's outcome.
std::wstring StringAnswer(DWORD error, std::wstring value, std::wstring_view def, DWORD width) {
  if (error != ERROR_SUCCESS) value = Trim(def);
  if (const auto nul = value.find(L'\0'); nul != std::wstring::npos) value.resize(nul);
  if (value.size() > width - 1) value.resize(width - 1);
  SetLastError(error);
  return value;
}

// What GetPrivateProfileIntW answers for a look-up's outcome.
UINT IntAnswer(DWORD error, const std::wstring& value, INT def) {
  SetLastError(error);
  if (error != ERROR_SUCCESS || value.empty()) return static_cast<UINT>(def);
  std::size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == L'+' || value[i] == L'-')) negative = value[i++] == L'-';
  unsigned base = 10;
  if (i + 1 < value.size() && value[i] == L'0' && (value[i + 1] == L'x' || value[i + 1] == L'X')) {
    base = 16;
    i += 2;
  }
  std::uint32_t result = 0;  // wraps like the 32-bit original
  for (; i < value.size(); ++i) {
    const wchar_t c = value[i];
    unsigned digit;
    if (c >= L'0' && c <= L'9')
      digit = static_cast<unsigned>(c - L'0');
    else if (base == 16 && c >= L'a' && c <= L'f')
      digit = static_cast<unsigned>(c - L'a' + 10);
    else if (base == 16 && c >= L'A' && c <= L'F')
      digit = static_cast<unsigned>(c - L'A' + 10);
    else
      break;
    result = result * base + digit;
  }
  return negative ? static_cast<UINT>(0u - result) : static_cast<UINT>(result);
}

constexpr mode_t kNewFileMode = 0600;

// The error a failed write leaves: a missing folder is a path not found, as
// for any file Windows is asked to create there.
DWORD WriteError(int error) { return error == ENOENT ? ERROR_PATH_NOT_FOUND : FileError(error); }

// Opens and locks the file that `path` names right now: when another writer
// replaced it between our open and our lock, try again on the new file.
int LockCurrentFile(const std::string& path) {
  // Each retry means another writer finished in between, so this ends.
  for (int attempt = 0; attempt < 100000; ++attempt) {
    // Profile files hold per-user settings: readable by the user alone.
    // Opened without waiting and refused unless a regular file, as reads do.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, kNewFileMode);
    if (fd < 0) return -1;
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      close(fd);
      errno = EINVAL;
      return -1;
    }
    if (flock(fd, LOCK_EX) != 0) {
      close(fd);
      return -1;
    }
    struct stat held {
    }, named{};
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return fd;
    }
    close(fd);
  }
  return -1;
}

}  // namespace

std::wstring GetPrivateProfileStringW(std::wstring_view section, std::wstring_view key, std::wstring_view def,
                                      DWORD width, const std::wstring& file) {
  if (width == 0) return {};
  std::wstring value;
  const DWORD error = ReadValue(section, key, file, value);
  return StringAnswer(error, std::move(value), def, width);
}

UINT GetPrivateProfileIntW(std::wstring_view section, std::wstring_view key, INT def, const std::wstring& file) {
  std::wstring value;
  const DWORD error = ReadValue(section, key, file, value);
  return IntAnswer(error, value, def);
}

struct ProfileSnapshot::Parsed {
  DWORD readError = ERROR_SUCCESS;
  Profile profile;
};

ProfileSnapshot::ProfileSnapshot(const std::wstring& file) : parsed_(std::make_unique<Parsed>()) {
  parsed_->readError = ReadProfile(file, parsed_->profile);
}

ProfileSnapshot::~ProfileSnapshot() = default;

DWORD ProfileSnapshot::ReadError() const { return parsed_->readError; }

std::wstring ProfileSnapshot::GetString(std::wstring_view section, std::wstring_view key, std::wstring_view def,
                                        DWORD width) const {
  if (width == 0) return {};
  std::wstring value;
  const DWORD error =
      parsed_->readError != ERROR_SUCCESS ? parsed_->readError : LookUp(parsed_->profile, section, key, value);
  return StringAnswer(error, std::move(value), def, width);
}

UINT ProfileSnapshot::GetInt(std::wstring_view section, std::wstring_view key, INT def) const {
  std::wstring value;
  const DWORD error =
      parsed_->readError != ERROR_SUCCESS ? parsed_->readError : LookUp(parsed_->profile, section, key, value);
  return IntAnswer(error, value, def);
}

BOOL WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                                const std::wstring& file) {
  if (section == nullptr) {
    // All three NULL only flushes a cache on Windows, and there is none; a
    // key or a value without a section is a call that names nothing.
    const bool flush = key == nullptr && value == nullptr;
    SetLastError(flush ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return flush ? 1 : 0;
  }
  if (file.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  const std::string path = NativePath(file);
  struct stat st {};
  if ((key == nullptr || value == nullptr) && stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    SetLastError(ERROR_SUCCESS);
    return 1;  // nothing to delete, and no empty file left behind
  }
  const int lockFd = LockCurrentFile(path);
  if (lockFd < 0) {
    SetLastError(WriteError(errno));
    return 0;
  }
  // Read through the locked file: what was read is what the lock holds. A
  // file that cannot be read whole is not replaced by a file of one key.
  std::string content;
  if (!ReadOpenFileBytes(lockFd, content, kProfileFileLimit)) {
    const int error = errno;
    close(lockFd);
    SetLastError(FileError(error));
    return 0;
  }
  Profile profile = ParseProfile(content);
  const std::wstring sectionName(Trim(section));
  std::size_t header = FindSection(profile, sectionName);
  bool changed = false;
  if (key == nullptr) {
    if (header != std::string::npos) {
      const std::size_t end = SectionEnd(profile, header);
      profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(header),
                          profile.lines.begin() + static_cast<std::ptrdiff_t>(end));
      changed = true;
    }
  } else {
    const std::wstring keyName(Trim(key));
    const std::size_t at = header == std::string::npos ? std::string::npos : FindKey(profile, header, keyName);
    if (value == nullptr) {
      if (at != std::string::npos) {
        profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(at));
        changed = true;
      }
    } else {
      if (at != std::string::npos) {
        // Keep the key as the file spells it, and the line's own end. A line
        // that already reads so is left as it is, with the file: rewriting
        // it would cost a durable write (an fsync) for the same bytes, and
        // settings saved at every start and page reads that take a value
        // mostly write what the file holds.
        Line& line = profile.lines[at];
        Line written = ParseLine(Encode(line.name + L"=" + value, profile.encoding), line.end, profile.encoding);
        changed = written.raw != line.raw;
        line = std::move(written);
      } else {
        if (header == std::string::npos) {
          profile.lines.push_back(NewLine(profile, L"[" + sectionName + L"]"));
          header = profile.lines.size() - 1;
        }
        // After the section's last key, before the blank lines that follow it.
        std::size_t insert = SectionEnd(profile, header);
        while (insert > header + 1 && profile.lines[insert - 1].kind == Line::Kind::Other &&
               Trim(Decode(profile.lines[insert - 1].raw, profile.encoding)).empty()) {
          --insert;
        }
        profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(insert),
                             NewLine(profile, keyName + L"=" + value));
        changed = true;
      }
    }
  }
  bool ok = true;
  if (changed) {
    const std::string written = Serialize(profile);
    // A file that every later read would refuse is not written.
    ok = written.size() <= kProfileFileLimit;
    if (!ok) errno = EFBIG;
    ok = ok && WriteFileAtomically(file, written, kNewFileMode);
  }
  const int error = errno;
  close(lockFd);  // releases the lock
  SetLastError(ok ? ERROR_SUCCESS : WriteError(error));
  return ok ? 1 : 0;
}

}  // namespace win32
