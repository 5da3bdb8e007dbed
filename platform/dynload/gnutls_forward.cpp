// GnuTLS's functions the program calls: the front-end proxy's key and the
// certificates of the hosts it answers, made by the first connection to
// one of them (GIO's TLS module, which turns them into the certificates
// WebKit trusts, needs GnuTLS then too). A start that reaches none of them
// neither loads nor relocates it.
// Written by tools/forwarding-functions.
#include <gnutls/crypto.h>
#include <gnutls/x509.h>

#include "dynload/lazy_library.h"

namespace {
// As with the other libraries, the object only records the soname. GnuTLS is opened by the first
// of these functions called, from whatever thread, and is then kept.
constinit dynload::LazyLibrary g_gnutls{RIDOR_SONAME_GNUTLS};
}  // namespace

extern "C" {

// Arguments pass through in the header's order and the result is GnuTLS's own, unchanged; the
// address is looked up on the first call only.
int gnutls_rnd(gnutls_rnd_level_t a, void* b, size_t c) { return DYNLOAD_REAL(g_gnutls, gnutls_rnd)(a, b, c); }

void gnutls_x509_crt_deinit(gnutls_x509_crt_t a) { DYNLOAD_REAL(g_gnutls, gnutls_x509_crt_deinit)(a); }

// d carries the buffer size in and the written size out, as GnuTLS defines it; the forwarding
// leaves it untouched.
int gnutls_x509_crt_export(gnutls_x509_crt_t a, gnutls_x509_crt_fmt_t b, void* c, size_t* d) {
  return DYNLOAD_REAL(g_gnutls, gnutls_x509_crt_export)(a, b, c, d);
}

// Objects made by this init are released by gnutls_x509_crt_deinit above, both resolved through
// g_gnutls's single handle.
int gnutls_x509_crt_init(gnutls_x509_crt_t* a) { return DYNLOAD_REAL(g_gnutls, gnutls_x509_crt_init)(a); }

int gnutls_x509_crt_set_activation_time(gnutls_x509_crt_t a, time_t b) {
  return DYNLOAD_REAL(g_gnutls, gnutls_x509_crt_set_activation_time)(a, b);
}

int gnutls_x509_crt_set_basic_constraints(gnutls_x509_crt_t a, unsigned int b, int c) {
  return DYNLOAD_REAL(g_gnutls, gnutls_x509_crt_set_basic_constraints)(a, b, c);
}

int gnutls_x509_crt_set_dn_by_oid(gnutls_x509_crt_t a, const char* b, unsigned int c, const void* d, unsigned int e) {
  return DYNLOAD_REAL(g_gnutls, gnutls_x509_crt_set_dn_by_oid)(a, b, c, d, e);
}

int gnutls_x509_crt_set_expiration_time(gnutls_x509_crt_t a, time_t b) {
  return DYNLOAD_REAL(g_gnutls, gnutls_x509_crt_set_expiration_time)(a, b);
}

int gnutls_x509_crt_set_key(gnutls_x509_crt_t a, gnutls_x509_privkey_t b) {
  return DYNLOAD_REAL(g_gnutls, gnutls_x509_crt_set_key)(a, b);
}

int gnutls_x509_crt_set_key_purpose_oid(gnutls_x509_crt_t a, const void* b, unsigned int c) {
  return DYNLOAD_REAL(g_gnutls, gnutls_x509_crt_set_key_purpose_oid)(a, b, c);
}

int gnutls_x509_crt_set_serial(gnutls_x509_crt_t a, const void* b, size_t c) {
  return DYNLOAD_REAL(g_gnutls, gnutls_x509_crt_set_serial)(a, b, c);
}

int gnutls_x509_crt_set_subject_alt_name(gnutls_x509_crt_t a, gnutls_x509_subject_alt_name_t b, const void* c,
                                         unsigned int d, unsigned int e) {
  return DYNLOAD_REAL(g_gnutls, gnutls_x509_crt_set_subject_alt_name)(a, b, c, d, e);
}

int gnutls_x509_crt_set_version(gnutls_x509_crt_t a, unsigned int b) {
  return DYNLOAD_REAL(g_gnutls, gnutls_x509_crt_set_version)(a, b);
}

// b and c are the issuer's certificate and key that GnuTLS signs a with, using digest d.
int gnutls_x509_crt_sign2(gnutls_x509_crt_t a, gnutls_x509_crt_t b, gnutls_x509_privkey_t c,
                          gnutls_digest_algorithm_t d, unsigned int e) {
  return DYNLOAD_REAL(g_gnutls, gnutls_x509_crt_sign2)(a, b, c, d, e);
}

void gnutls_x509_privkey_deinit(gnutls_x509_privkey_t a) { DYNLOAD_REAL(g_gnutls, gnutls_x509_privkey_deinit)(a); }

// c is the password and d the flags GnuTLS takes for the PKCS #8 export; e and f work as in the
// certificate export.
int gnutls_x509_privkey_export_pkcs8(gnutls_x509_privkey_t a, gnutls_x509_crt_fmt_t b, const char* c, unsigned int d,
                                     void* e, size_t* f) {
  return DYNLOAD_REAL(g_gnutls, gnutls_x509_privkey_export_pkcs8)(a, b, c, d, e, f);
}

int gnutls_x509_privkey_generate(gnutls_x509_privkey_t a, gnutls_pk_algorithm_t b, unsigned int c, unsigned int d) {
  return DYNLOAD_REAL(g_gnutls, gnutls_x509_privkey_generate)(a, b, c, d);
}

// A key from this init is filled by gnutls_x509_privkey_generate and released by
// gnutls_x509_privkey_deinit, each looked up on its own first call.
int gnutls_x509_privkey_init(gnutls_x509_privkey_t* a) { return DYNLOAD_REAL(g_gnutls, gnutls_x509_privkey_init)(a); }

}  // extern "C"
