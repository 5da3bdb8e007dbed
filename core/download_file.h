#pragma once
// What every download of the client does alike with the file it writes and
// the first block it receives.
#include <string>
#include <string_view>

// Without a Content-Length this many bytes count as 100 %: the progress box
// then shows a moving bar for the growing value.
inline constexpr double kUnknownSizeDivisor = 5120000.0;

// A new file in place of whatever had the name (a stale temporary file of an
// earlier run, or a link someone left to make us write elsewhere: the name is
// removed, never followed), open for writing and readable by the user alone,
// as everything in the per-user data folder. -1, with errno, on failure.
int CreateFreshFile(const std::wstring& path);

// Whether the first block of a download is a server's JSON error record
// rather than the file: a null or object value at its root, by the classic
// reader's rules (comments allowed, text after the first value ignored).
// Only the bytes up to a NUL among them count. Logs "parse OK" and "isJson"
// under `tag` as it decides.
bool IsJsonErrorRecord(std::string_view firstBlock, const std::wstring& tag);
