#pragma once
// Profile ("ini") files with the semantics of the Windows profile functions:
// section and key names match without regard to case; names and values are
// trimmed and one pair of matching quotes around a value is removed; a read
// value is cut to width - 1 characters; a NULL key deletes a whole section,
// a NULL value deletes a key. Lines end at CR LF, LF or a CR alone; lines a
// write adds end with CR LF, or with LF in a file whose lines end so. A file
// is UTF-8, or UTF-16 (either byte order) when it starts with that
// byte-order mark, as Windows reads Unicode profiles; a write keeps the
// file's encoding and its mark. Each
// write is a read-modify-write under an exclusive lock on the file and lands
// through a temporary file and a rename, so readers see the old or the new
// file, never half of one; a new file is readable by its owner alone (0600).
// Every call sets the last error as Windows does: ERROR_SUCCESS, or
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED...
// A profile file is a regular file of at most kProfileFileLimit bytes: a
// folder, a FIFO or a device at its name is refused (ERROR_ACCESS_DENIED)
// without waiting on it, and a larger file is neither read nor written
// (ERROR_FILE_TOO_LARGE); reads then answer their defaults.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "win32/scalar_types.h"

namespace win32 {

inline constexpr std::size_t kProfileFileLimit = 1024 * 1024;

// The value of key in section, cut to width - 1 characters; `def` (cut the
// same way) when the file, the section or the key is missing (the last error
// is then ERROR_FILE_NOT_FOUND; ERROR_ACCESS_DENIED for an unreadable file).
// Width 0 gives "".
std::wstring GetPrivateProfileStringW(std::wstring_view section, std::wstring_view key, std::wstring_view def,
                                      DWORD width, const std::wstring& file);

// The value read as a number: optional blanks, an optional sign, then decimal
// digits (or "0x" and hex digits); stops at the first other character. `def`
// when the key is missing or its value is empty; 0 when it holds no number.
UINT GetPrivateProfileIntW(std::wstring_view section, std::wstring_view key, INT def, const std::wstring& file);

// One read of a profile file for many look-ups (a whole settings load): each
// answers, and leaves the last error, as the function of the same kind above
// would for the file as it was when the snapshot was taken.
class ProfileSnapshot {
 public:
  explicit ProfileSnapshot(const std::wstring& file);
  ~ProfileSnapshot();
  ProfileSnapshot(const ProfileSnapshot&) = delete;
  ProfileSnapshot& operator=(const ProfileSnapshot&) = delete;

  // As GetPrivateProfileStringW.
  std::wstring GetString(std::wstring_view section, std::wstring_view key, std::wstring_view def, DWORD width) const;
  // As GetPrivateProfileIntW.
  UINT GetInt(std::wstring_view section, std::wstring_view key, INT def) const;
  // ERROR_SUCCESS when the file was read; else the error every look-up leaves
  // (ERROR_FILE_NOT_FOUND for no file, ERROR_ACCESS_DENIED,
  // ERROR_FILE_TOO_LARGE...).
  DWORD ReadError() const;

 private:
  struct Parsed;
  std::unique_ptr<Parsed> parsed_;
};

// Sets, adds or deletes (key == nullptr: the section; value == nullptr: the
// key). FALSE when the file cannot be written; the old file then stays as it
// was. All three names NULL is the flush call (TRUE, nothing to do); a NULL
// section with a key or a value is FALSE with ERROR_FILE_NOT_FOUND.
BOOL WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                                const std::wstring& file);

}  // namespace win32
