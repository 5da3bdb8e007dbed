#pragma once
// Bytes to hexadecimal text and back. Text to bytes: each pair of characters
// gives one byte, high digit first; "0"-"9", "A"-"F" and "a"-"f" count as
// usual and any other character counts 0. A last lone character of an
// odd-length text is ignored.
#include <span>
#include <string>
#include <string_view>
#include <vector>

// length/2 bytes followed by one zero byte, so the result is also a
// NUL-terminated text.
std::vector<unsigned char> HexToBytes(std::string_view hex);
// length/2 bytes, no terminator.
std::vector<unsigned char> HexDecode(std::string_view hex);
// Two digits per byte, high digit first, letters in the case asked for.
enum class HexCase { kLower, kUpper };
std::string HexEncode(std::span<const unsigned char> bytes, HexCase letters);
