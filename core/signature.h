#pragma once
// The RSA signature check of the offline package's digest file.
//
// The verification key is a setting of the shipped Set.ini beside the
// executable, so that a bank can change its signing key without a new build:
//
//   [PackageSignature]
//   RsaModulus=<upper- or lower-case hexadecimal modulus>
//   RsaExponent=<hexadecimal public exponent, e.g. 10001>
//
// Either key missing or empty falls back to the built-in value.
#include <string>

struct RsaPublicKeyText {
  std::string modulusHex;
  std::string exponentHex;
};

// The key the package check uses now (the shipped settings or the built-in
// default).
RsaPublicKeyText GetPackageVerificationKey();

// 1 when signatureHex (signatureHexLength hexadecimal digits, exactly the
// text's length) is a valid RSA PKCS #1 v1.5 SHA-1 signature over the
// dataLength bytes of data under the package key; -1 otherwise, including a
// text with an odd length, one that stops early at a NUL, or a bad key.
int VerifyRsaSha1Signature(const char* signatureHex, const unsigned char* data, int dataLength, int signatureHexLength);
