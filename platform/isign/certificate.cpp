/*
 * Converts between certificate encodings (PEM, base64 DER, raw DER) and OpenSSL's X509. It also
 * turns certificate fields into the texts pages receive: key kind, key use, names, serial, times,
 * hex and base64. The functions are independent and keep no state, and each ownership-taking
 * OpenSSL result is either wrapped in a smart pointer or copied and then freed with OPENSSL_free.
 */
#include "isign/certificate.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cstring>
#include <ctime>

namespace isign {

X509Ptr ParseCertificateDer(const Bytes& der) {
  const unsigned char* p = der.data();
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  // A DER buffer with bytes after the certificate is rejected, so only an exact encoding parses.
  if (cert && p != der.data() + der.size()) cert.reset();  // trailing bytes
  return cert;
}

X509Ptr ParseCertificate(std::string_view text) {
  // The "-----BEGIN" marker may appear anywhere in the text. Everything else is treated as base64
  // DER, and an empty decode yields null.
  if (text.find("-----BEGIN") != std::string_view::npos) {
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  }
  Bytes der;
  if (!FromBase64(text, der) || der.empty()) return nullptr;
  return ParseCertificateDer(der);
}

Bytes CertificateDer(X509* cert) {
  unsigned char* out = nullptr;
  // With `out` null, `i2d_X509` allocates the buffer itself. It is copied into `der` and freed.
  const int size = i2d_X509(cert, &out);
  if (size <= 0) return {};
  Bytes der(out, out + size);
  OPENSSL_free(out);
  return der;
}

KeyKind KindOf(EVP_PKEY* key) {
  if (key == nullptr) return KeyKind::Other;
  if (EVP_PKEY_is_a(key, "RSA")) return KeyKind::Rsa;
  if (EVP_PKEY_is_a(key, "SM2")) return KeyKind::Sm2;
  // An SM2 key may also be typed as an EC key on the SM2 curve, so the group name is checked.
  if (EVP_PKEY_is_a(key, "EC")) {
    char group[64] = {};
    size_t size = 0;
    if (EVP_PKEY_get_group_name(key, group, sizeof group, &size) == 1 && std::strcmp(group, "SM2") == 0) {
      return KeyKind::Sm2;
    }
  }
  return KeyKind::Other;
}

const char* KindName(KeyKind kind) {
  switch (kind) {
    case KeyKind::Rsa:
      return "RSA";
    case KeyKind::Sm2:
      return "SM2";
    case KeyKind::Other:
      break;
  }
  return "other";
}

KeySpec SpecOf(X509* cert) {
  const uint32_t usage = X509_get_key_usage(cert);
  if (usage == UINT32_MAX) return KeySpec::Exchange;  // no extension: any use
  // A key usage with no enciphering or agreement bit, such as digitalSignature alone, is reported
  // as signature.
  return (usage & (KU_KEY_ENCIPHERMENT | KU_DATA_ENCIPHERMENT | KU_KEY_AGREEMENT)) ? KeySpec::Exchange
                                                                                   : KeySpec::Signature;
}

const char* SpecName(KeySpec spec) { return spec == KeySpec::Exchange ? "exchange" : "signature"; }

std::string DistinguishedName(const X509_NAME* name) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // The RFC 2253 form without ESC_MSB keeps non-ASCII bytes as UTF-8 instead of escaping them.
  if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) return {};
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  std::string text(data, static_cast<std::size_t>(size));
  // OpenSSL leaves a value that is one '#' unescaped, and "CN=#" would read
  // back as the start of a hexadecimal value. A '#' right after '=' and
  // before a separator (',' and '+' inside values come escaped) is such a
  // value; "\#" reads back as '#' wherever it stands.
  for (std::size_t at = text.find("=#"); at != std::string::npos; at = text.find("=#", at + 2)) {
    const std::size_t next = at + 2;
    // For example, "CN=#,O=x" becomes "CN=\#,O=x". The search resumes at at + 2, which after the
    // insertion is the '#' itself.
    if (next == text.size() || text[next] == ',' || text[next] == '+') text.insert(at + 1, 1, '\\');
  }
  return text;
}

std::string CommonName(const X509_NAME* name) {
  // Only the first CN entry is used. A name with none gives an empty text.
  const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (index < 0) return {};
  const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
  unsigned char* utf8 = nullptr;
  const int size = ASN1_STRING_to_UTF8(&utf8, value);
  if (size < 0) return {};
  std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(size));
  OPENSSL_free(utf8);
  return text;
}

std::string SerialText(X509* cert) {
  BignumPtr number(ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr));
  if (!number) return {};
  char* hex = BN_bn2hex(number.get());
  std::string text(hex != nullptr ? hex : "");
  OPENSSL_free(hex);
  // `BN_bn2hex` drops leading zero digits. For example, "ABC" is padded to "0ABC".
  if (text.size() % 2 != 0) text = std::string(1, '0') + text;
  return text;
}

bool SameSerial(std::string_view a, std::string_view b) {
  const auto strip = [](std::string_view s) {
    while (!s.empty() && s.front() == '0') s.remove_prefix(1);
    return s;
  };
  a = strip(a);
  b = strip(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string TimeText(const ASN1_TIME* time) {
  struct tm parts {};
  // The fields come out as UTC, which matches the literal 'Z' in the format.
  if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string Base64(const Bytes& bytes) {
  if (bytes.empty()) return {};
  // `EVP_EncodeBlock` writes a trailing NUL, hence the +1, and returns the length without it. For
  // example, 5 bytes give an 8-character text in a 9-byte buffer.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int size =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(size));
  return out;
}

bool FromBase64(std::string_view text, Bytes& out) {
  std::string clean;
  for (const char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) clean += c;
  }
  out.clear();
  // White space is removed first. An empty result is true with `out` empty, and a length not a
  // multiple of four is false.
  if (clean.empty() || clean.size() % 4 != 0) return clean.empty();
  out.resize(clean.size() / 4 * 3);
  const int size =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (size < 0) return false;
  std::size_t padding = 0;
  // `EVP_DecodeBlock` turns every four characters into three bytes, padding included. For example,
  // "QQ==" decodes to 3 bytes, and dropping the 2 padding bytes leaves 1.
  if (clean.back() == '=') ++padding;
  if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++padding;
  out.resize(static_cast<std::size_t>(size) - padding);
  return true;
}

std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

bool FromHex(std::string_view text, Bytes& out) {
  out.clear();
  // `out` is cleared first. On a bad digit it keeps the bytes decoded up to that point.
  if (text.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = digit(text[i]);
    const int lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return true;
}

}  // namespace isign
