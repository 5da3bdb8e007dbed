#pragma once
// Checks of files and buffers against expected digest texts.
#include <cstddef>
#include <string>

// Drops every "md5:" and "SHA1:" (exact case) from expected, then compares the
// file's SHA-1 text with it without regard to the case of its letters. FALSE
// when either text is empty, the path is missing or a folder, or the file
// cannot be read whole.
int VerifyFileSha1(const std::wstring& path, const std::wstring& expected);
// The same for MD5, reading the file in blocks of 1024 bytes.
int VerifyFileMd5(const std::wstring& path, const std::wstring& expected);
// The buffer's MD5 against expected, letters of either case; no prefix is
// removed. FALSE for a null or empty buffer or an empty expected text.
int VerifyBufferMd5(const unsigned char* data, std::size_t length, const std::wstring& expected);
