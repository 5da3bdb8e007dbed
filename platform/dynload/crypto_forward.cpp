// libcrypto's functions a web process calls, opened on first use: the
// protected fields seal their input with it, and a page without one never
// does, so its web process neither loads nor relocates the library (about
// 0.6 MiB of every web process). Linked as objects into the render-process
// extension libraries only (ridor_cef_render_extension); the browser side
// needs libcrypto at its start anyway (the front-end proxy's certificates)
// and links it directly.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "dynload/lazy_library.h"

namespace {
constinit dynload::LazyLibrary g_crypto{RIDOR_SONAME_CRYPTO};
}  // namespace

extern "C" {

BIGNUM* BN_new(void) { return DYNLOAD_REAL(g_crypto, BN_new)(); }

void BN_free(BIGNUM* a) { DYNLOAD_REAL(g_crypto, BN_free)(a); }

int BN_hex2bn(BIGNUM** a, const char* str) { return DYNLOAD_REAL(g_crypto, BN_hex2bn)(a, str); }

int BN_set_word(BIGNUM* a, BN_ULONG w) { return DYNLOAD_REAL(g_crypto, BN_set_word)(a, w); }

EVP_ENCODE_CTX* EVP_ENCODE_CTX_new(void) { return DYNLOAD_REAL(g_crypto, EVP_ENCODE_CTX_new)(); }

void EVP_ENCODE_CTX_free(EVP_ENCODE_CTX* ctx) { DYNLOAD_REAL(g_crypto, EVP_ENCODE_CTX_free)(ctx); }

int EVP_EncodeBlock(unsigned char* t, const unsigned char* f, int n) {
  return DYNLOAD_REAL(g_crypto, EVP_EncodeBlock)(t, f, n);
}

void EVP_DecodeInit(EVP_ENCODE_CTX* ctx) { DYNLOAD_REAL(g_crypto, EVP_DecodeInit)(ctx); }

int EVP_DecodeUpdate(EVP_ENCODE_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl) {
  return DYNLOAD_REAL(g_crypto, EVP_DecodeUpdate)(ctx, out, outl, in, inl);
}

int EVP_DecodeFinal(EVP_ENCODE_CTX* ctx, unsigned char* out, int* outl) {
  return DYNLOAD_REAL(g_crypto, EVP_DecodeFinal)(ctx, out, outl);
}

const EVP_MD* EVP_get_digestbyname(const char* name) { return DYNLOAD_REAL(g_crypto, EVP_get_digestbyname)(name); }

const EVP_MD* EVP_sha256(void) { return DYNLOAD_REAL(g_crypto, EVP_sha256)(); }

int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
               ENGINE* impl) {
  return DYNLOAD_REAL(g_crypto, EVP_Digest)(data, count, md, size, type, impl);
}

EVP_PKEY_CTX* EVP_PKEY_CTX_new_from_name(OSSL_LIB_CTX* libctx, const char* name, const char* propquery) {
  return DYNLOAD_REAL(g_crypto, EVP_PKEY_CTX_new_from_name)(libctx, name, propquery);
}

EVP_PKEY_CTX* EVP_PKEY_CTX_new_from_pkey(OSSL_LIB_CTX* libctx, EVP_PKEY* pkey, const char* propquery) {
  return DYNLOAD_REAL(g_crypto, EVP_PKEY_CTX_new_from_pkey)(libctx, pkey, propquery);
}

void EVP_PKEY_CTX_free(EVP_PKEY_CTX* ctx) { DYNLOAD_REAL(g_crypto, EVP_PKEY_CTX_free)(ctx); }

int EVP_PKEY_CTX_set_rsa_padding(EVP_PKEY_CTX* ctx, int pad_mode) {
  return DYNLOAD_REAL(g_crypto, EVP_PKEY_CTX_set_rsa_padding)(ctx, pad_mode);
}

int EVP_PKEY_CTX_set_rsa_oaep_md(EVP_PKEY_CTX* ctx, const EVP_MD* md) {
  return DYNLOAD_REAL(g_crypto, EVP_PKEY_CTX_set_rsa_oaep_md)(ctx, md);
}

int EVP_PKEY_encrypt_init(EVP_PKEY_CTX* ctx) { return DYNLOAD_REAL(g_crypto, EVP_PKEY_encrypt_init)(ctx); }

int EVP_PKEY_encrypt(EVP_PKEY_CTX* ctx, unsigned char* out, size_t* outlen, const unsigned char* in,
                     size_t inlen) {
  return DYNLOAD_REAL(g_crypto, EVP_PKEY_encrypt)(ctx, out, outlen, in, inlen);
}

int EVP_PKEY_fromdata_init(EVP_PKEY_CTX* ctx) { return DYNLOAD_REAL(g_crypto, EVP_PKEY_fromdata_init)(ctx); }

int EVP_PKEY_fromdata(EVP_PKEY_CTX* ctx, EVP_PKEY** ppkey, int selection, OSSL_PARAM param[]) {
  return DYNLOAD_REAL(g_crypto, EVP_PKEY_fromdata)(ctx, ppkey, selection, param);
}

void EVP_PKEY_free(EVP_PKEY* pkey) { DYNLOAD_REAL(g_crypto, EVP_PKEY_free)(pkey); }

int EVP_PKEY_get_base_id(const EVP_PKEY* pkey) { return DYNLOAD_REAL(g_crypto, EVP_PKEY_get_base_id)(pkey); }

int EVP_PKEY_get_bits(const EVP_PKEY* pkey) { return DYNLOAD_REAL(g_crypto, EVP_PKEY_get_bits)(pkey); }

int EVP_PKEY_get_size(const EVP_PKEY* pkey) { return DYNLOAD_REAL(g_crypto, EVP_PKEY_get_size)(pkey); }

int EVP_PKEY_is_a(const EVP_PKEY* pkey, const char* name) { return DYNLOAD_REAL(g_crypto, EVP_PKEY_is_a)(pkey, name); }

EVP_PKEY* d2i_PUBKEY(EVP_PKEY** a, const unsigned char** pp, long length) {
  return DYNLOAD_REAL(g_crypto, d2i_PUBKEY)(a, pp, length);
}

OSSL_PARAM_BLD* OSSL_PARAM_BLD_new(void) { return DYNLOAD_REAL(g_crypto, OSSL_PARAM_BLD_new)(); }

void OSSL_PARAM_BLD_free(OSSL_PARAM_BLD* bld) { DYNLOAD_REAL(g_crypto, OSSL_PARAM_BLD_free)(bld); }

int OSSL_PARAM_BLD_push_BN(OSSL_PARAM_BLD* bld, const char* key, const BIGNUM* bn) {
  return DYNLOAD_REAL(g_crypto, OSSL_PARAM_BLD_push_BN)(bld, key, bn);
}

OSSL_PARAM* OSSL_PARAM_BLD_to_param(OSSL_PARAM_BLD* bld) { return DYNLOAD_REAL(g_crypto, OSSL_PARAM_BLD_to_param)(bld); }

void OSSL_PARAM_free(OSSL_PARAM* p) { DYNLOAD_REAL(g_crypto, OSSL_PARAM_free)(p); }

OSSL_PARAM OSSL_PARAM_construct_utf8_string(const char* key, char* buf, size_t bsize) {
  return DYNLOAD_REAL(g_crypto, OSSL_PARAM_construct_utf8_string)(key, buf, bsize);
}

OSSL_PARAM OSSL_PARAM_construct_octet_string(const char* key, void* buf, size_t bsize) {
  return DYNLOAD_REAL(g_crypto, OSSL_PARAM_construct_octet_string)(key, buf, bsize);
}

OSSL_PARAM OSSL_PARAM_construct_end(void) { return DYNLOAD_REAL(g_crypto, OSSL_PARAM_construct_end)(); }

int RAND_bytes(unsigned char* buf, int num) { return DYNLOAD_REAL(g_crypto, RAND_bytes)(buf, num); }

}  // extern "C"
