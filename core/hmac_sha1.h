#pragma once
// HMAC-SHA1 (RFC 2104) over the program's own SHA-1.
#include <cstddef>

// Fills output with outputLength zero bytes, then copies the first
// min(outputLength, 20) bytes of the MAC of message under key into it.
void HmacSha1(unsigned char* output, const unsigned char* key, std::size_t keyLength, const unsigned char* message,
              std::size_t messageLength, std::size_t outputLength);
