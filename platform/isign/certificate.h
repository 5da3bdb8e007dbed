#pragma once
// What the library reads from an X.509 certificate, in the texts the pages
// receive (docs/isign_formats.md).
#include <string>
#include <string_view>
#include <vector>

#include "isign/openssl_ptr.h"

namespace isign {

enum class KeyKind { Rsa, Sm2, Other };
enum class KeySpec { Exchange, Signature };

using Bytes = std::vector<unsigned char>;

// A certificate given as Base64 of its DER, or as PEM; null when neither.
X509Ptr ParseCertificate(std::string_view text);
X509Ptr ParseCertificateDer(const Bytes& der);
Bytes CertificateDer(X509* cert);

KeyKind KindOf(EVP_PKEY* key);
const char* KindName(KeyKind kind);
// "exchange" when the key may encipher, else "signature".
KeySpec SpecOf(X509* cert);
const char* SpecName(KeySpec spec);

std::string DistinguishedName(const X509_NAME* name);
std::string CommonName(const X509_NAME* name);
// Upper-case hexadecimal, an even number of digits.
std::string SerialText(X509* cert);
// True when two serial texts name the same number (case and leading zeros
// do not count).
bool SameSerial(std::string_view a, std::string_view b);
// "YYYY-MM-DDTHH:MM:SSZ".
std::string TimeText(const ASN1_TIME* time);

std::string Base64(const Bytes& bytes);
// Accepts line breaks and surrounding white space; false for bad input.
bool FromBase64(std::string_view text, Bytes& out);
std::string Hex(const Bytes& bytes);
bool FromHex(std::string_view text, Bytes& out);

}  // namespace isign
