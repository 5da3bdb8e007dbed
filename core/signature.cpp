/*
 * Verifies an RSA PKCS #1 v1.5 signature over SHA-1 through OpenSSL's EVP interface. The modulus
 * and exponent come as hexadecimal text from the program's configuration or the built-in defaults,
 * are parsed into big numbers and assembled into a public key anew on each call. The deleter
 * structs let unique_ptr free every OpenSSL object on each return path.
 */
#include "core/signature.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cstring>
#include <memory>

#include "core/config_info.h"
#include "core/hex_codec.h"
#include "win32/code_page.h"

namespace {

// Used when the configuration gives no modulus text.
constexpr char kBuiltInModulus[] =
    "BD89A9D7897C3981E6E444976E94A4637A0B8466D28686DA86091A855D4AA4B4"
    "D08878A142721F47669EDE6818DF54D764B0CEED11300BE1875B23B3E8F47E91"
    "B507EE992E7C1B2904C9637297CC24D14DDEC0912A3F2C4854D16AD825C036AB"
    "652C422F5F898358E4B9BD1BE4953FC713691B513F032EFBE0964943B157755B";
constexpr char kBuiltInExponent[] = "10001";

struct BnFree {
  void operator()(BIGNUM* p) const { BN_free(p); }
};
struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

// Empty text is refused; BN_hex2bn reports how many digits it parsed, so 1G parses 1 of 2 and is
// refused too.
std::unique_ptr<BIGNUM, BnFree> HexToBn(const std::string& hex) {
  BIGNUM* bn = nullptr;
  // BN_hex2bn accepts a prefix of hex digits; the whole text must be digits.
  if (hex.empty() || BN_hex2bn(&bn, hex.c_str()) != static_cast<int>(hex.size())) {
    BN_free(bn);
    return nullptr;
  }
  return std::unique_ptr<BIGNUM, BnFree>(bn);
}

// Any failing step returns null; the key holds only the public parts, and n and e are released on
// return.
std::unique_ptr<EVP_PKEY, PkeyFree> BuildKey(const RsaPublicKeyText& text) {
  auto n = HexToBn(text.modulusHex);
  auto e = HexToBn(text.exponentHex);
  if (!n || !e) return nullptr;
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> builder(OSSL_PARAM_BLD_new());
  if (!builder || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1) {
    return nullptr;
  }
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(builder.get()));
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
    return nullptr;
  }
  return std::unique_ptr<EVP_PKEY, PkeyFree>(key);
}

std::string KeySetting(ConfigKey key, const char* builtIn) {
  // An empty value picks builtIn; otherwise the wide text is converted to UTF-8.
  const std::wstring value = g_programConfig->GetText(key);
  return value.empty() ? std::string(builtIn) : win32::WideToUtf8(value);
}

}  // namespace

RsaPublicKeyText GetPackageVerificationKey() {
  // Load is called on each call, before both settings are read.
  g_programConfig->Load();
  return {KeySetting(ConfigKey::PackageRsaModulus, kBuiltInModulus),
          KeySetting(ConfigKey::PackageRsaExponent, kBuiltInExponent)};
}

int VerifyRsaSha1Signature(const char* signatureHex, const unsigned char* data, int dataLength,
                           int signatureHexLength) {
  // The length must describe the text exactly: a NUL inside it or an odd
  // count would otherwise verify bytes other than the ones given.
  if (signatureHex == nullptr || data == nullptr || dataLength < 0 || signatureHexLength <= 0 ||
      signatureHexLength % 2 != 0 || std::strlen(signatureHex) != static_cast<std::size_t>(signatureHexLength)) {
    return -1;
  }
  // A malformed modulus or exponent ends the check here with -1.
  const auto key = BuildKey(GetPackageVerificationKey());
  if (!key) {
    ERR_clear_error();
    return -1;
  }
  const std::vector<unsigned char> signature =
      HexDecode(std::string_view(signatureHex, static_cast<std::size_t>(signatureHexLength)));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
  // EVP_sha1 selects SHA-1 as the digest of the data; for an RSA key the padding checked is PKCS
  // #1 v1.5 by default.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, key.get()) != 1) {
    return -1;
  }
  const int result =
      EVP_DigestVerify(context.get(), signature.data(), signature.size(), data, static_cast<std::size_t>(dataLength));
  // A refused signature leaves the library's reasons in this thread's error
  // queue; they say nothing the caller can use and must not surface in a
  // later, unrelated call.
  ERR_clear_error();
  // EVP_DigestVerify gives 1 for a match, 0 for a mismatch and a negative value on error; all but
  // 1 become -1.
  return result == 1 ? 1 : -1;
}
