#pragma once
// Whole-file reads and atomic whole-file writes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace win32 {

// Reads a whole file's bytes; false when it cannot be opened or read (errno
// then says why: EISDIR for a folder, EINVAL for anything else that is not
// a regular file, such as a FIFO or a device, EFBIG for a file of more than
// `limit` bytes). The open never waits: a FIFO without a writer is refused
// at once, not read.
bool ReadFileBytes(const std::wstring& path, std::string& content, std::size_t limit = SIZE_MAX);

// The same for a file already open (read from where its offset stands).
bool ReadOpenFileBytes(int fd, std::string& content, std::size_t limit = SIZE_MAX);

// Reads a text file as Windows text mode does: a CR right before an LF is
// dropped, so lines never end in CR. False when the file cannot be read.
bool ReadTextFile(const std::wstring& path, std::string& content);

// Replaces the file with `content` through its temporary file in the same
// folder ("<name>.tmp"), flushed and renamed over the target. The mode
// of an existing file is kept; a new file gets `newMode`. False (and the
// old file untouched, errno saying why) on any failure.
// The temporary file has one fixed name, so that a write cut short (the
// process killed) leaves one file beside the target, which the next write
// replaces, and never a pile of them. So the writers of one file must take
// turns: the caller holds a lock that all of them take (the profile writer
// holds its lock on the file).
bool WriteFileAtomically(const std::wstring& path, std::string_view content, unsigned newMode = 0644);

}  // namespace win32
