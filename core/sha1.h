#pragma once
// SHA-1 (FIPS 180-1), the program's own routine, and the hashing of a file.
#include <cstddef>
#include <cstdint>
#include <string>

struct Sha1Context {
  std::uint32_t state[5] = {};
  std::uint32_t count[2] = {};  // bit count, low word first
  unsigned char buffer[64] = {};
  unsigned char digest[20] = {};
};

void Sha1Init(Sha1Context& context);
void Sha1Update(Sha1Context& context, const void* data, std::size_t length);
// Writes the digest, then clears the block buffer and the state.
void Sha1Final(Sha1Context& context);
// Writes the 40 upper-case digits of the digest and a NUL into output, which
// holds at least 41 characters. False when output is null.
bool Sha1HexDigest(const Sha1Context& context, wchar_t* output);
// The same text as a string.
std::wstring Sha1HexText(const Sha1Context& context);

// Adds the whole file's bytes to the context, in blocks of 64 KiB. False
// when the path is null, the file cannot be opened or a read comes up short.
bool Sha1HashFile(Sha1Context& context, const wchar_t* path);
