#pragma once
// MD5 (RFC 1321), the program's own routine. A context starts ready for data;
// the hex text finalises a copy of the running state, so more data may follow
// and a later text covers everything added so far.
#include <cstddef>
#include <cstdint>
#include <string>

struct Md5Context {
  std::uint32_t state[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  std::uint32_t count[2] = {0, 0};  // bit count, low word first
  unsigned char buffer[64] = {};
  unsigned char digest[16] = {};
  bool finalized = false;
};

void Md5Update(Md5Context& context, const void* data, std::size_t length);
// Computes the digest of everything added so far into context.digest.
void Md5Final(Md5Context& context);
// 32 lower-case hexadecimal digits; finalises the context when an update came
// after the last finalisation.
std::string Md5HexDigest(Md5Context& context);
