// libcrypto's functions the program and the web processes' extension call,
// opened on first use: signing, certificate requests, the protected fields'
// sealing, the front-end proxy's decrypted connections. A start on a front
// end that needs none of them neither loads nor relocates the library
// (about 2 MiB of the client's process and 0.6 MiB of every web process).
// The program takes them as an archive (lazy_crypto), the extension as
// objects (lazy_crypto_objects, see ridor_cef_render_extension); the
// linker's --gc-sections drops those a file does not call. Written by
// tools/forwarding-functions.
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/stack.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <type_traits>

#include "dynload/lazy_library.h"

namespace {
// constinit forces constant initialisation, so g_crypto is ready before any dynamic initialiser
// runs, even when a static constructor in another file calls a forwarder. Each function keeps the
// library's name and signature with C linkage, passes its arguments through unchanged and returns
// the real function's result.
constinit dynload::LazyLibrary g_crypto{RIDOR_SONAME_CRYPTO};
}  // namespace

extern "C" {

void ASN1_BIT_STRING_free(ASN1_BIT_STRING* a) { DYNLOAD_REAL(g_crypto, ASN1_BIT_STRING_free)(a); }

ASN1_BIT_STRING* ASN1_BIT_STRING_new(void) { return DYNLOAD_REAL(g_crypto, ASN1_BIT_STRING_new)(); }

// Copies c bytes from b into a; returns 1 on success and 0 when allocation fails.
int ASN1_BIT_STRING_set(ASN1_BIT_STRING* a, unsigned char* b, int c) {
  return DYNLOAD_REAL(g_crypto, ASN1_BIT_STRING_set)(a, b, c);
}

// Returns 0 for null and -1 on error, which includes a value too large for long.
long int ASN1_INTEGER_get(const ASN1_INTEGER* a) { return DYNLOAD_REAL(g_crypto, ASN1_INTEGER_get)(a); }

// With b null a new BIGNUM is allocated, which the caller releases with BN_free.
BIGNUM* ASN1_INTEGER_to_BN(const ASN1_INTEGER* a, BIGNUM* b) {
  return DYNLOAD_REAL(g_crypto, ASN1_INTEGER_to_BN)(a, b);
}

void ASN1_OCTET_STRING_free(ASN1_OCTET_STRING* a) { DYNLOAD_REAL(g_crypto, ASN1_OCTET_STRING_free)(a); }

ASN1_OCTET_STRING* ASN1_OCTET_STRING_new(void) { return DYNLOAD_REAL(g_crypto, ASN1_OCTET_STRING_new)(); }

int ASN1_OCTET_STRING_set(ASN1_OCTET_STRING* a, const unsigned char* b, int c) {
  return DYNLOAD_REAL(g_crypto, ASN1_OCTET_STRING_set)(a, b, c);
}

// A length c of -1 makes the library take strlen of b.
int ASN1_STRING_set(ASN1_STRING* a, const void* b, int c) { return DYNLOAD_REAL(g_crypto, ASN1_STRING_set)(a, b, c); }

// Allocates *a and returns its length, or a negative value on failure; the buffer is released with
// OPENSSL_free.
int ASN1_STRING_to_UTF8(unsigned char** a, const ASN1_STRING* b) {
  return DYNLOAD_REAL(g_crypto, ASN1_STRING_to_UTF8)(a, b);
}

void ASN1_TIME_free(ASN1_TIME* a) { DYNLOAD_REAL(g_crypto, ASN1_TIME_free)(a); }

// A null time converts the current time; returns 1 on success.
int ASN1_TIME_to_tm(const ASN1_TIME* a, struct tm* b) { return DYNLOAD_REAL(g_crypto, ASN1_TIME_to_tm)(a, b); }

void ASN1_TYPE_free(ASN1_TYPE* a) { DYNLOAD_REAL(g_crypto, ASN1_TYPE_free)(a); }

// BIO_get_mem_data, BIO_pending and similar names are macros that expand to BIO_ctrl, so this
// single forwarder serves all of them.
long int BIO_ctrl(BIO* a, int b, long int c, void* d) { return DYNLOAD_REAL(g_crypto, BIO_ctrl)(a, b, c, d); }

void BIO_free_all(BIO* a) { DYNLOAD_REAL(g_crypto, BIO_free_all)(a); }

BIO* BIO_new(const BIO_METHOD* a) { return DYNLOAD_REAL(g_crypto, BIO_new)(a); }

// The BIO reads the caller's buffer in place without copying it, so the buffer must outlive the
// BIO; b of -1 takes strlen.
BIO* BIO_new_mem_buf(const void* a, int b) { return DYNLOAD_REAL(g_crypto, BIO_new_mem_buf)(a, b); }

const BIO_METHOD* BIO_s_mem(void) { return DYNLOAD_REAL(g_crypto, BIO_s_mem)(); }

// Bytes are read big-endian, so {0x01, 0x02} gives 258; a null c makes the library allocate the
// result.
BIGNUM* BN_bin2bn(const unsigned char* a, int b, BIGNUM* c) { return DYNLOAD_REAL(g_crypto, BN_bin2bn)(a, b, c); }

// Writes the value big-endian without leading zero bytes and returns the count written: 258 gives
// 01 02 and returns 2. The caller sizes the buffer.
int BN_bn2bin(const BIGNUM* a, unsigned char* b) { return DYNLOAD_REAL(g_crypto, BN_bn2bin)(a, b); }

// 258 gives "0102"; the string is released with OPENSSL_free.
char* BN_bn2hex(const BIGNUM* a) { return DYNLOAD_REAL(g_crypto, BN_bn2hex)(a); }

void BN_free(BIGNUM* a) { DYNLOAD_REAL(g_crypto, BN_free)(a); }

// Returns the number of hex digits consumed ("0102" gives 4, value 258) or 0 on error; a null *a
// is allocated.
int BN_hex2bn(BIGNUM** a, const char* b) { return DYNLOAD_REAL(g_crypto, BN_hex2bn)(a, b); }

BIGNUM* BN_new(void) { return DYNLOAD_REAL(g_crypto, BN_new)(); }

// 258 has 9 significant bits.
int BN_num_bits(const BIGNUM* a) { return DYNLOAD_REAL(g_crypto, BN_num_bits)(a); }

int BN_set_word(BIGNUM* a, long unsigned int b) { return DYNLOAD_REAL(g_crypto, BN_set_word)(a, b); }

void CMS_ContentInfo_free(CMS_ContentInfo* a) { DYNLOAD_REAL(g_crypto, CMS_ContentInfo_free)(a); }

// get0 results point into the signer info and are not freed; any output pointer may be null.
void CMS_SignerInfo_get0_algs(CMS_SignerInfo* a, EVP_PKEY** b, X509** c, X509_ALGOR** d, X509_ALGOR** e) {
  DYNLOAD_REAL(g_crypto, CMS_SignerInfo_get0_algs)(a, b, c, d, e);
}

ASN1_OCTET_STRING* CMS_SignerInfo_get0_signature(CMS_SignerInfo* a) {
  return DYNLOAD_REAL(g_crypto, CMS_SignerInfo_get0_signature)(a);
}

// The certificate and key are referenced, not taken, so the caller still frees its own; the
// returned signer info belongs to the CMS structure.
CMS_SignerInfo* CMS_add1_signer(CMS_ContentInfo* a, X509* b, EVP_PKEY* c, const EVP_MD* d, unsigned int e) {
  return DYNLOAD_REAL(g_crypto, CMS_add1_signer)(a, b, c, d, e);
}

// Points at the content slot inside the structure, not at a copy.
ASN1_OCTET_STRING** CMS_get0_content(CMS_ContentInfo* a) { return DYNLOAD_REAL(g_crypto, CMS_get0_content)(a); }

// With b = 1 the embedded content is dropped, so the signature is carried without the data; with 0
// the content stays.
int CMS_set_detached(CMS_ContentInfo* a, int b) { return DYNLOAD_REAL(g_crypto, CMS_set_detached)(a, b); }

// Returns a new structure, freed with CMS_ContentInfo_free, or null on failure.
CMS_ContentInfo* CMS_sign(X509* a, EVP_PKEY* b, struct stack_st_X509* c, BIO* d, unsigned int e) {
  return DYNLOAD_REAL(g_crypto, CMS_sign)(a, b, c, d, e);
}

int CMS_signed_add1_attr_by_NID(CMS_SignerInfo* a, int b, int c, const void* d, int e) {
  return DYNLOAD_REAL(g_crypto, CMS_signed_add1_attr_by_NID)(a, b, c, d, e);
}

X509_ATTRIBUTE* CMS_signed_get_attr(const CMS_SignerInfo* a, int b) {
  return DYNLOAD_REAL(g_crypto, CMS_signed_get_attr)(a, b);
}

// Attribute indexes run from 0 to this count minus one.
int CMS_signed_get_attr_count(const CMS_SignerInfo* a) { return DYNLOAD_REAL(g_crypto, CMS_signed_get_attr_count)(a); }

// OPENSSL_free is a macro that expands to CRYPTO_free with a file and line, so buffers freed that
// way arrive here.
void CRYPTO_free(void* a, const char* b, int c) { DYNLOAD_REAL(g_crypto, CRYPTO_free)(a, b, c); }

// Returns a fresh ex_data index for class a, or -1; that index is what X509_STORE_CTX_get_ex_data
// takes.
int CRYPTO_get_ex_new_index(int a, long int b, void* c, CRYPTO_EX_new* d, CRYPTO_EX_dup* e, CRYPTO_EX_free* f) {
  return DYNLOAD_REAL(g_crypto, CRYPTO_get_ex_new_index)(a, b, c, d, e, f);
}

void ECDSA_SIG_free(ECDSA_SIG* a) { DYNLOAD_REAL(g_crypto, ECDSA_SIG_free)(a); }

ECDSA_SIG* ECDSA_SIG_new(void) { return DYNLOAD_REAL(g_crypto, ECDSA_SIG_new)(); }

// On success the signature takes ownership of both numbers, so the caller must not free them
// afterwards.
int ECDSA_SIG_set0(ECDSA_SIG* a, BIGNUM* b, BIGNUM* c) { return DYNLOAD_REAL(g_crypto, ECDSA_SIG_set0)(a, b, c); }

// Empties the calling thread's error queue.
void ERR_clear_error(void) { DYNLOAD_REAL(g_crypto, ERR_clear_error)(); }

// Returns 3 for every 4 input characters, padding included: 8 characters ending in "==" return 6
// even though only 4 bytes are data. Returns -1 on invalid input.
int EVP_DecodeBlock(unsigned char* a, const unsigned char* b, int c) {
  return DYNLOAD_REAL(g_crypto, EVP_DecodeBlock)(a, b, c);
}

int EVP_DecodeFinal(EVP_ENCODE_CTX* a, unsigned char* b, int* c) {
  return DYNLOAD_REAL(g_crypto, EVP_DecodeFinal)(a, b, c);
}

void EVP_DecodeInit(EVP_ENCODE_CTX* a) { DYNLOAD_REAL(g_crypto, EVP_DecodeInit)(a); }

// The streaming decoder runs in the order Init, then Update as often as needed, then Final; Update
// returns -1 on bad input.
int EVP_DecodeUpdate(EVP_ENCODE_CTX* a, unsigned char* b, int* c, const unsigned char* d, int e) {
  return DYNLOAD_REAL(g_crypto, EVP_DecodeUpdate)(a, b, c, d, e);
}

// d receives the digest length, for example 32 for SHA-256; a null engine selects the default.
int EVP_Digest(const void* a, size_t b, unsigned char* c, unsigned int* d, const EVP_MD* e, ENGINE* f) {
  return DYNLOAD_REAL(g_crypto, EVP_Digest)(a, b, c, d, e, f);
}

// Needs EVP_DigestVerifyInit first; returns 1 when the signature matches, 0 when it does not, and
// another value on error.
int EVP_DigestVerify(EVP_MD_CTX* a, const unsigned char* b, size_t c, const unsigned char* d, size_t e) {
  return DYNLOAD_REAL(g_crypto, EVP_DigestVerify)(a, b, c, d, e);
}

// A key context handed back in *b belongs to `a` and is not freed separately.
int EVP_DigestVerifyInit(EVP_MD_CTX* a, EVP_PKEY_CTX** b, const EVP_MD* c, ENGINE* d, EVP_PKEY* e) {
  return DYNLOAD_REAL(g_crypto, EVP_DigestVerifyInit)(a, b, c, d, e);
}

void EVP_ENCODE_CTX_free(EVP_ENCODE_CTX* a) { DYNLOAD_REAL(g_crypto, EVP_ENCODE_CTX_free)(a); }

EVP_ENCODE_CTX* EVP_ENCODE_CTX_new(void) { return DYNLOAD_REAL(g_crypto, EVP_ENCODE_CTX_new)(); }

// Writes 4 characters for every started group of 3 bytes plus a NUL, and returns the count without
// the NUL: 5 bytes give 8.
int EVP_EncodeBlock(unsigned char* a, const unsigned char* b, int c) {
  return DYNLOAD_REAL(g_crypto, EVP_EncodeBlock)(a, b, c);
}

void EVP_MD_CTX_free(EVP_MD_CTX* a) { DYNLOAD_REAL(g_crypto, EVP_MD_CTX_free)(a); }

EVP_MD_CTX* EVP_MD_CTX_new(void) { return DYNLOAD_REAL(g_crypto, EVP_MD_CTX_new)(); }

// Returns the digest's NID, for example NID_sha256 for EVP_sha256().
int EVP_MD_get_type(const EVP_MD* a) { return DYNLOAD_REAL(g_crypto, EVP_MD_get_type)(a); }

void EVP_PKEY_CTX_free(EVP_PKEY_CTX* a) { DYNLOAD_REAL(g_crypto, EVP_PKEY_CTX_free)(a); }

// A null library context selects the default one, and a null property query accepts any
// implementation.
EVP_PKEY_CTX* EVP_PKEY_CTX_new_from_name(OSSL_LIB_CTX* a, const char* b, const char* c) {
  return DYNLOAD_REAL(g_crypto, EVP_PKEY_CTX_new_from_name)(a, b, c);
}

EVP_PKEY_CTX* EVP_PKEY_CTX_new_from_pkey(OSSL_LIB_CTX* a, EVP_PKEY* b, const char* c) {
  return DYNLOAD_REAL(g_crypto, EVP_PKEY_CTX_new_from_pkey)(a, b, c);
}

int EVP_PKEY_CTX_set_rsa_oaep_md(EVP_PKEY_CTX* a, const EVP_MD* b) {
  return DYNLOAD_REAL(g_crypto, EVP_PKEY_CTX_set_rsa_oaep_md)(a, b);
}

int EVP_PKEY_CTX_set_rsa_padding(EVP_PKEY_CTX* a, int b) {
  return DYNLOAD_REAL(g_crypto, EVP_PKEY_CTX_set_rsa_padding)(a, b);
}

// With b null only the largest possible output size is written to *c, so the call is made twice.
int EVP_PKEY_encrypt(EVP_PKEY_CTX* a, unsigned char* b, size_t* c, const unsigned char* d, size_t e) {
  return DYNLOAD_REAL(g_crypto, EVP_PKEY_encrypt)(a, b, c, d, e);
}

int EVP_PKEY_encrypt_init(EVP_PKEY_CTX* a) { return DYNLOAD_REAL(g_crypto, EVP_PKEY_encrypt_init)(a); }

void EVP_PKEY_free(EVP_PKEY* a) { DYNLOAD_REAL(g_crypto, EVP_PKEY_free)(a); }

// Needs EVP_PKEY_fromdata_init first; c selects which parts of the key the parameter array
// supplies.
int EVP_PKEY_fromdata(EVP_PKEY_CTX* a, EVP_PKEY** b, int c, OSSL_PARAM* d) {
  return DYNLOAD_REAL(g_crypto, EVP_PKEY_fromdata)(a, b, c, d);
}

int EVP_PKEY_fromdata_init(EVP_PKEY_CTX* a) { return DYNLOAD_REAL(g_crypto, EVP_PKEY_fromdata_init)(a); }

// For an RSA key this gives EVP_PKEY_RSA.
int EVP_PKEY_get_base_id(const EVP_PKEY* a) { return DYNLOAD_REAL(g_crypto, EVP_PKEY_get_base_id)(a); }

// For a 2048-bit RSA key this gives 2048.
int EVP_PKEY_get_bits(const EVP_PKEY* a) { return DYNLOAD_REAL(g_crypto, EVP_PKEY_get_bits)(a); }

// A null *c is allocated, and the caller frees it with BN_free.
int EVP_PKEY_get_bn_param(const EVP_PKEY* a, const char* b, BIGNUM** c) {
  return DYNLOAD_REAL(g_crypto, EVP_PKEY_get_bn_param)(a, b, c);
}

int EVP_PKEY_get_group_name(const EVP_PKEY* a, char* b, size_t c, size_t* d) {
  return DYNLOAD_REAL(g_crypto, EVP_PKEY_get_group_name)(a, b, c, d);
}

// With c null only the needed size is written to *e.
int EVP_PKEY_get_octet_string_param(const EVP_PKEY* a, const char* b, unsigned char* c, size_t d, size_t* e) {
  return DYNLOAD_REAL(g_crypto, EVP_PKEY_get_octet_string_param)(a, b, c, d, e);
}

// The largest output in bytes, for example 256 for a 2048-bit RSA key.
int EVP_PKEY_get_size(const EVP_PKEY* a) { return DYNLOAD_REAL(g_crypto, EVP_PKEY_get_size)(a); }

int EVP_PKEY_is_a(const EVP_PKEY* a, const char* b) { return DYNLOAD_REAL(g_crypto, EVP_PKEY_is_a)(a, b); }

// Returns null for an unknown name.
const EVP_MD* EVP_get_digestbyname(const char* a) { return DYNLOAD_REAL(g_crypto, EVP_get_digestbyname)(a); }

// These digest objects are fixed by the library and are never freed.
const EVP_MD* EVP_sha1(void) { return DYNLOAD_REAL(g_crypto, EVP_sha1)(); }

const EVP_MD* EVP_sha256(void) { return DYNLOAD_REAL(g_crypto, EVP_sha256)(); }

const EVP_MD* EVP_sha384(void) { return DYNLOAD_REAL(g_crypto, EVP_sha384)(); }

const EVP_MD* EVP_sha512(void) { return DYNLOAD_REAL(g_crypto, EVP_sha512)(); }

const EVP_MD* EVP_sm3(void) { return DYNLOAD_REAL(g_crypto, EVP_sm3)(); }

// For NID_sha256 with NID_rsaEncryption this stores NID_sha256WithRSAEncryption in *a and returns
// 1; it returns 0 when no pair matches.
int OBJ_find_sigid_by_algs(int* a, int b, int c) { return DYNLOAD_REAL(g_crypto, OBJ_find_sigid_by_algs)(a, b, c); }

ASN1_OBJECT* OBJ_nid2obj(int a) { return DYNLOAD_REAL(g_crypto, OBJ_nid2obj)(a); }

const char* OBJ_nid2sn(int a) { return DYNLOAD_REAL(g_crypto, OBJ_nid2sn)(a); }

// Unknown objects give NID_undef, which is 0.
int OBJ_obj2nid(const ASN1_OBJECT* a) { return DYNLOAD_REAL(g_crypto, OBJ_obj2nid)(a); }

// The typed stack helpers such as sk_X509_num, declared in the headers, call these untyped
// functions.
int OPENSSL_sk_num(const OPENSSL_STACK* a) { return DYNLOAD_REAL(g_crypto, OPENSSL_sk_num)(a); }

// type_identity_t of a type is that same type, so this parameter is exactly void (*)(void*).
void OPENSSL_sk_pop_free(OPENSSL_STACK* a, std::type_identity_t<void (*)(void*)> b) {
  DYNLOAD_REAL(g_crypto, OPENSSL_sk_pop_free)(a, b);
}

// Valid indexes run from 0 to the count minus one; any other index returns null.
void* OPENSSL_sk_value(const OPENSSL_STACK* a, int b) { return DYNLOAD_REAL(g_crypto, OPENSSL_sk_value)(a, b); }

void OSSL_PARAM_BLD_free(OSSL_PARAM_BLD* a) { DYNLOAD_REAL(g_crypto, OSSL_PARAM_BLD_free)(a); }

OSSL_PARAM_BLD* OSSL_PARAM_BLD_new(void) { return DYNLOAD_REAL(g_crypto, OSSL_PARAM_BLD_new)(); }

int OSSL_PARAM_BLD_push_BN(OSSL_PARAM_BLD* a, const char* b, const BIGNUM* c) {
  return DYNLOAD_REAL(g_crypto, OSSL_PARAM_BLD_push_BN)(a, b, c);
}

int OSSL_PARAM_BLD_push_octet_string(OSSL_PARAM_BLD* a, const char* b, const void* c, size_t d) {
  return DYNLOAD_REAL(g_crypto, OSSL_PARAM_BLD_push_octet_string)(a, b, c, d);
}

int OSSL_PARAM_BLD_push_utf8_string(OSSL_PARAM_BLD* a, const char* b, const char* c, size_t d) {
  return DYNLOAD_REAL(g_crypto, OSSL_PARAM_BLD_push_utf8_string)(a, b, c, d);
}

// The array is released with OSSL_PARAM_free, and the builder still needs its own
// OSSL_PARAM_BLD_free.
OSSL_PARAM* OSSL_PARAM_BLD_to_param(OSSL_PARAM_BLD* a) { return DYNLOAD_REAL(g_crypto, OSSL_PARAM_BLD_to_param)(a); }

// Builds the entry that every parameter array must end with.
OSSL_PARAM OSSL_PARAM_construct_end(void) { return DYNLOAD_REAL(g_crypto, OSSL_PARAM_construct_end)(); }

// The buffer is referenced, not copied, so it must outlive the parameter array.
OSSL_PARAM OSSL_PARAM_construct_octet_string(const char* a, void* b, size_t c) {
  return DYNLOAD_REAL(g_crypto, OSSL_PARAM_construct_octet_string)(a, b, c);
}

OSSL_PARAM OSSL_PARAM_construct_utf8_string(const char* a, char* b, size_t c) {
  return DYNLOAD_REAL(g_crypto, OSSL_PARAM_construct_utf8_string)(a, b, c);
}

void OSSL_PARAM_free(OSSL_PARAM* a) { DYNLOAD_REAL(g_crypto, OSSL_PARAM_free)(a); }

// Returns null when the BIO holds no certificate; c and d are the password callback and its
// argument.
X509* PEM_read_bio_X509(BIO* a, X509** b, pem_password_cb* c, void* d) {
  return DYNLOAD_REAL(g_crypto, PEM_read_bio_X509)(a, b, c, d);
}

// Returns 1 on success.
int RAND_bytes(unsigned char* a, int b) { return DYNLOAD_REAL(g_crypto, RAND_bytes)(a, b); }

void X509_ALGOR_free(X509_ALGOR* a) { DYNLOAD_REAL(g_crypto, X509_ALGOR_free)(a); }

// The outputs point into d and are not freed.
void X509_ALGOR_get0(const ASN1_OBJECT** a, int* b, const void** c, const X509_ALGOR* d) {
  DYNLOAD_REAL(g_crypto, X509_ALGOR_get0)(a, b, c, d);
}

X509_ALGOR* X509_ALGOR_new(void) { return DYNLOAD_REAL(g_crypto, X509_ALGOR_new)(); }

// On success a takes ownership of b and d.
int X509_ALGOR_set0(X509_ALGOR* a, ASN1_OBJECT* b, int c, void* d) {
  return DYNLOAD_REAL(g_crypto, X509_ALGOR_set0)(a, b, c, d);
}

ASN1_STRING* X509_NAME_ENTRY_get_data(const X509_NAME_ENTRY* a) {
  return DYNLOAD_REAL(g_crypto, X509_NAME_ENTRY_get_data)(a);
}

// A length e of -1 takes strlen; f of -1 appends the entry and g of 0 starts a new RDN.
int X509_NAME_add_entry_by_NID(X509_NAME* a, int b, int c, const unsigned char* d, int e, int f, int g) {
  return DYNLOAD_REAL(g_crypto, X509_NAME_add_entry_by_NID)(a, b, c, d, e, f, g);
}

void X509_NAME_free(X509_NAME* a) { DYNLOAD_REAL(g_crypto, X509_NAME_free)(a); }

X509_NAME_ENTRY* X509_NAME_get_entry(const X509_NAME* a, int b) {
  return DYNLOAD_REAL(g_crypto, X509_NAME_get_entry)(a, b);
}

// c of -1 searches from the start; the result is -1 when no entry has that NID.
int X509_NAME_get_index_by_NID(const X509_NAME* a, int b, int c) {
  return DYNLOAD_REAL(g_crypto, X509_NAME_get_index_by_NID)(a, b, c);
}

X509_NAME* X509_NAME_new(void) { return DYNLOAD_REAL(g_crypto, X509_NAME_new)(); }

int X509_NAME_print_ex(BIO* a, const X509_NAME* b, int c, long unsigned int d) {
  return DYNLOAD_REAL(g_crypto, X509_NAME_print_ex)(a, b, c, d);
}

void X509_REQ_free(X509_REQ* a) { DYNLOAD_REAL(g_crypto, X509_REQ_free)(a); }

X509_REQ* X509_REQ_new(void) { return DYNLOAD_REAL(g_crypto, X509_REQ_new)(); }

// The request takes ownership of the bit string.
void X509_REQ_set0_signature(X509_REQ* a, ASN1_BIT_STRING* b) { DYNLOAD_REAL(g_crypto, X509_REQ_set0_signature)(a, b); }

// The algorithm is copied, so the caller still frees its own.
int X509_REQ_set1_signature_algo(X509_REQ* a, X509_ALGOR* b) {
  return DYNLOAD_REAL(g_crypto, X509_REQ_set1_signature_algo)(a, b);
}

// The key is referenced, so the caller keeps and frees its own.
int X509_REQ_set_pubkey(X509_REQ* a, EVP_PKEY* b) { return DYNLOAD_REAL(g_crypto, X509_REQ_set_pubkey)(a, b); }

int X509_REQ_set_subject_name(X509_REQ* a, const X509_NAME* b) {
  return DYNLOAD_REAL(g_crypto, X509_REQ_set_subject_name)(a, b);
}

// Version 0 means a version 1 request.
int X509_REQ_set_version(X509_REQ* a, long int b) { return DYNLOAD_REAL(g_crypto, X509_REQ_set_version)(a, b); }

X509* X509_STORE_CTX_get0_cert(const X509_STORE_CTX* a) { return DYNLOAD_REAL(g_crypto, X509_STORE_CTX_get0_cert)(a); }

int X509_STORE_CTX_get_error(const X509_STORE_CTX* a) { return DYNLOAD_REAL(g_crypto, X509_STORE_CTX_get_error)(a); }

// Depth 0 is the certificate at the end of the chain, the leaf.
int X509_STORE_CTX_get_error_depth(const X509_STORE_CTX* a) {
  return DYNLOAD_REAL(g_crypto, X509_STORE_CTX_get_error_depth)(a);
}

void* X509_STORE_CTX_get_ex_data(const X509_STORE_CTX* a, int b) {
  return DYNLOAD_REAL(g_crypto, X509_STORE_CTX_get_ex_data)(a, b);
}

void X509_STORE_CTX_set_error(X509_STORE_CTX* a, int b) { DYNLOAD_REAL(g_crypto, X509_STORE_CTX_set_error)(a, b); }

// c of 0 makes the library take strlen of b; returns 1 on a match, 0 on none and a negative value
// on error.
int X509_check_host(X509* a, const char* b, size_t c, unsigned int d, char** e) {
  return DYNLOAD_REAL(g_crypto, X509_check_host)(a, b, c, d, e);
}

int X509_check_ip_asc(X509* a, const char* b, unsigned int c) {
  return DYNLOAD_REAL(g_crypto, X509_check_ip_asc)(a, b, c);
}

// With SHA-256, c receives 32 bytes and *d is set to 32.
int X509_digest(const X509* a, const EVP_MD* b, unsigned char* c, unsigned int* d) {
  return DYNLOAD_REAL(g_crypto, X509_digest)(a, b, c, d);
}

void X509_free(X509* a) { DYNLOAD_REAL(g_crypto, X509_free)(a); }

// The get0 results in this group point into the certificate and are not freed.
const ASN1_TIME* X509_get0_notAfter(const X509* a) { return DYNLOAD_REAL(g_crypto, X509_get0_notAfter)(a); }

const ASN1_TIME* X509_get0_notBefore(const X509* a) { return DYNLOAD_REAL(g_crypto, X509_get0_notBefore)(a); }

EVP_PKEY* X509_get0_pubkey(const X509* a) { return DYNLOAD_REAL(g_crypto, X509_get0_pubkey)(a); }

ASN1_BIT_STRING* X509_get0_pubkey_bitstr(const X509* a) { return DYNLOAD_REAL(g_crypto, X509_get0_pubkey_bitstr)(a); }

const ASN1_INTEGER* X509_get0_serialNumber(const X509* a) { return DYNLOAD_REAL(g_crypto, X509_get0_serialNumber)(a); }

X509_NAME* X509_get_issuer_name(const X509* a) { return DYNLOAD_REAL(g_crypto, X509_get_issuer_name)(a); }

// Returns UINT32_MAX when the certificate has no key usage extension.
uint32_t X509_get_key_usage(X509* a) { return DYNLOAD_REAL(g_crypto, X509_get_key_usage)(a); }

X509_NAME* X509_get_subject_name(const X509* a) { return DYNLOAD_REAL(g_crypto, X509_get_subject_name)(a); }

// Sets the time to now plus b seconds; with `a` null a new time is allocated, which the caller
// frees with ASN1_TIME_free.
ASN1_TIME* X509_gmtime_adj(ASN1_TIME* a, long int b) { return DYNLOAD_REAL(g_crypto, X509_gmtime_adj)(a, b); }

// In every d2i call, *b is moved past the bytes consumed and a null `a` makes the library allocate
// the result.
ASN1_OCTET_STRING* d2i_ASN1_OCTET_STRING(ASN1_OCTET_STRING** a, const unsigned char** b, long int c) {
  return DYNLOAD_REAL(g_crypto, d2i_ASN1_OCTET_STRING)(a, b, c);
}

ASN1_SEQUENCE_ANY* d2i_ASN1_SEQUENCE_ANY(ASN1_SEQUENCE_ANY** a, const unsigned char** b, long int c) {
  return DYNLOAD_REAL(g_crypto, d2i_ASN1_SEQUENCE_ANY)(a, b, c);
}

// The key type is detected from the DER itself.
EVP_PKEY* d2i_AutoPrivateKey(EVP_PKEY** a, const unsigned char** b, long int c) {
  return DYNLOAD_REAL(g_crypto, d2i_AutoPrivateKey)(a, b, c);
}

EVP_PKEY* d2i_PUBKEY(EVP_PKEY** a, const unsigned char** b, long int c) {
  return DYNLOAD_REAL(g_crypto, d2i_PUBKEY)(a, b, c);
}

X509* d2i_X509(X509** a, const unsigned char** b, long int c) { return DYNLOAD_REAL(g_crypto, d2i_X509)(a, b, c); }

X509_ALGOR* d2i_X509_ALGOR(X509_ALGOR** a, const unsigned char** b, long int c) {
  return DYNLOAD_REAL(g_crypto, d2i_X509_ALGOR)(a, b, c);
}

// In every i2d call, b null returns only the length, a null *b gets a buffer that is released with
// OPENSSL_free, and any other *b is written to and advanced; a negative result means failure.
int i2d_ASN1_INTEGER(const ASN1_INTEGER* a, unsigned char** b) {
  return DYNLOAD_REAL(g_crypto, i2d_ASN1_INTEGER)(a, b);
}

int i2d_ASN1_OCTET_STRING(const ASN1_OCTET_STRING* a, unsigned char** b) {
  return DYNLOAD_REAL(g_crypto, i2d_ASN1_OCTET_STRING)(a, b);
}

int i2d_CMS_ContentInfo(const CMS_ContentInfo* a, unsigned char** b) {
  return DYNLOAD_REAL(g_crypto, i2d_CMS_ContentInfo)(a, b);
}

int i2d_ECDSA_SIG(const ECDSA_SIG* a, unsigned char** b) { return DYNLOAD_REAL(g_crypto, i2d_ECDSA_SIG)(a, b); }

int i2d_X509(const X509* a, unsigned char** b) { return DYNLOAD_REAL(g_crypto, i2d_X509)(a, b); }

int i2d_X509_ATTRIBUTE(const X509_ATTRIBUTE* a, unsigned char** b) {
  return DYNLOAD_REAL(g_crypto, i2d_X509_ATTRIBUTE)(a, b);
}

int i2d_X509_NAME(const X509_NAME* a, unsigned char** b) { return DYNLOAD_REAL(g_crypto, i2d_X509_NAME)(a, b); }

int i2d_X509_REQ(const X509_REQ* a, unsigned char** b) { return DYNLOAD_REAL(g_crypto, i2d_X509_REQ)(a, b); }

// Re-encodes the request's to-be-signed part from its current fields, so a signature over these
// bytes covers changes made since its last encoding.
int i2d_re_X509_REQ_tbs(X509_REQ* a, unsigned char** b) { return DYNLOAD_REAL(g_crypto, i2d_re_X509_REQ_tbs)(a, b); }

}  // extern "C"
