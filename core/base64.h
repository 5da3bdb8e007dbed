#pragma once
// Base64 (RFC 4648, standard alphabet) encoding and decoding, and storing
// decoded text as a file.
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The bytes in groups of four characters, "=" padded, without line breaks.
std::string Base64Encode(std::span<const unsigned char> bytes);

// Decodes groups of four characters of the alphabet and "="; any other
// character (line breaks, blanks) is skipped and does not count towards a
// group. A group ending in "==" gives one byte, in "=" two, else three. An
// incomplete last group gives the whole bytes its characters carry.
std::vector<unsigned char> Base64Decode(std::string_view text);

// Creates (or truncates) the file and writes exactly the decoded bytes. FALSE
// when the file cannot be created or the write fails; the file then stays,
// possibly empty.
int Base64ToFile(const std::wstring& path, std::string_view text);
