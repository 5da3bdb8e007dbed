#pragma once
// Whole-file reads and atomic whole-file writes.
#include <string>
#include <string_view>

namespace win32 {

// Reads a whole file's bytes; false when it cannot be opened or read (errno
// then says why: EISDIR for a folder).
bool ReadFileBytes(const std::wstring& path, std::string& content);

// Reads a text file as Windows text mode does: a CR right before an LF is
// dropped, so lines never end in CR. False when the file cannot be read.
bool ReadTextFile(const std::wstring& path, std::string& content);

// Replaces the file with `content` through a temporary file in the same folder,
// flushed and renamed over the target. The mode of an existing file is kept;
// a new file gets `newMode`. False (and the old file untouched, errno saying
// why) on any failure.
bool WriteFileAtomically(const std::wstring& path, std::string_view content,
                         unsigned newMode = 0644);

}  // namespace win32
