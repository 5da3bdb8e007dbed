/*
 * Computes HMAC-SHA1 with a 64-byte block, truncating or zero-padding the 20-byte MAC to the
 * requested length.
 */
#include "core/hmac_sha1.h"

#include <algorithm>
#include <cstring>

#include "core/sha1.h"

void HmacSha1(unsigned char* output, const unsigned char* key, std::size_t keyLength, const unsigned char* message,
              std::size_t messageLength, std::size_t outputLength) {
  std::memset(output, 0, outputLength);
  unsigned char block[64] = {};
  // Keys longer than the 64-byte block are replaced by their 20-byte SHA-1, with the rest of the
  // block zero; shorter keys are zero-padded.
  if (keyLength > sizeof block) {
    Sha1Context keyHash;
    Sha1Init(keyHash);
    Sha1Update(keyHash, key, keyLength);
    Sha1Final(keyHash);
    std::memcpy(block, keyHash.digest, sizeof keyHash.digest);
  } else if (keyLength > 0) {
    std::memcpy(block, key, keyLength);
  }
  unsigned char innerPad[64];
  unsigned char outerPad[64];
  for (std::size_t i = 0; i < sizeof block; ++i) {
    innerPad[i] = block[i] ^ 0x36;
    outerPad[i] = block[i] ^ 0x5C;
  }
  Sha1Context inner;
  Sha1Init(inner);
  Sha1Update(inner, innerPad, sizeof innerPad);
  Sha1Update(inner, message, messageLength);
  Sha1Final(inner);
  Sha1Context outer;
  Sha1Init(outer);
  Sha1Update(outer, outerPad, sizeof outerPad);
  Sha1Update(outer, inner.digest, sizeof inner.digest);
  Sha1Final(outer);
  // With outputLength 32, bytes 20 to 31 stay zero from the memset; with 10, only the first ten
  // MAC bytes are kept.
  std::memcpy(output, outer.digest, std::min<std::size_t>(outputLength, sizeof outer.digest));
}
