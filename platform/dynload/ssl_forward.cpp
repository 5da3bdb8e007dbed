// libssl's functions the program calls, opened on first use: the front-end
// proxy's decrypted connections and the checks of upstream certificates
// (libcurl, itself opened on first use, brings the same library). Written by
// tools/forwarding-functions.
#include <openssl/ssl.h>

#include "dynload/lazy_library.h"

namespace {
// constinit makes this handle constant-initialized, so a TLS call made during another file's
// static initialization still finds it constructed.
constinit dynload::LazyLibrary g_ssl{RIDOR_SONAME_SSL};
}  // namespace

extern "C" {

// Every definition below has libssl's exact name and signature, so the program's calls bind here.
// Each passes its arguments unchanged to the same-named function looked up through g_ssl and hands
// back that function's result.
long int SSL_CTX_ctrl(SSL_CTX* a, int b, long int c, void* d) { return DYNLOAD_REAL(g_ssl, SSL_CTX_ctrl)(a, b, c, d); }

void SSL_CTX_free(SSL_CTX* a) { DYNLOAD_REAL(g_ssl, SSL_CTX_free)(a); }

void* SSL_CTX_get_ex_data(const SSL_CTX* a, int b) { return DYNLOAD_REAL(g_ssl, SSL_CTX_get_ex_data)(a, b); }

int SSL_CTX_load_verify_locations(SSL_CTX* a, const char* b, const char* c) {
  return DYNLOAD_REAL(g_ssl, SSL_CTX_load_verify_locations)(a, b, c);
}

SSL_CTX* SSL_CTX_new(const SSL_METHOD* a) { return DYNLOAD_REAL(g_ssl, SSL_CTX_new)(a); }

int SSL_CTX_set_ex_data(SSL_CTX* a, int b, void* c) { return DYNLOAD_REAL(g_ssl, SSL_CTX_set_ex_data)(a, b, c); }

int SSL_CTX_set_session_id_context(SSL_CTX* a, const unsigned char* b, unsigned int c) {
  return DYNLOAD_REAL(g_ssl, SSL_CTX_set_session_id_context)(a, b, c);
}

// The verify callback pointer goes through as it is, so libssl itself later calls back into the
// program's function.
void SSL_CTX_set_verify(SSL_CTX* a, int b, SSL_verify_cb c) { DYNLOAD_REAL(g_ssl, SSL_CTX_set_verify)(a, b, c); }

int SSL_accept(SSL* a) { return DYNLOAD_REAL(g_ssl, SSL_accept)(a); }

void SSL_free(SSL* a) { DYNLOAD_REAL(g_ssl, SSL_free)(a); }

SSL_CTX* SSL_get_SSL_CTX(const SSL* a) { return DYNLOAD_REAL(g_ssl, SSL_get_SSL_CTX)(a); }

int SSL_get_error(const SSL* a, int b) { return DYNLOAD_REAL(g_ssl, SSL_get_error)(a, b); }

int SSL_get_ex_data_X509_STORE_CTX_idx(void) { return DYNLOAD_REAL(g_ssl, SSL_get_ex_data_X509_STORE_CTX_idx)(); }

int SSL_has_pending(const SSL* a) { return DYNLOAD_REAL(g_ssl, SSL_has_pending)(a); }

SSL* SSL_new(SSL_CTX* a) { return DYNLOAD_REAL(g_ssl, SSL_new)(a); }

// The read and write forwarders keep libssl's _ex form: the byte count comes back through the last
// pointer, apart from the int result.
int SSL_read_ex(SSL* a, void* b, size_t c, size_t* d) { return DYNLOAD_REAL(g_ssl, SSL_read_ex)(a, b, c, d); }

int SSL_set_fd(SSL* a, int b) { return DYNLOAD_REAL(g_ssl, SSL_set_fd)(a, b); }

int SSL_shutdown(SSL* a) { return DYNLOAD_REAL(g_ssl, SSL_shutdown)(a); }

int SSL_use_PrivateKey(SSL* a, EVP_PKEY* b) { return DYNLOAD_REAL(g_ssl, SSL_use_PrivateKey)(a, b); }

int SSL_use_certificate(SSL* a, X509* b) { return DYNLOAD_REAL(g_ssl, SSL_use_certificate)(a, b); }

int SSL_write_ex(SSL* a, const void* b, size_t c, size_t* d) { return DYNLOAD_REAL(g_ssl, SSL_write_ex)(a, b, c, d); }

// The method object returned here comes from the loaded libssl and is what SSL_CTX_new above
// expects.
const SSL_METHOD* TLS_server_method(void) { return DYNLOAD_REAL(g_ssl, TLS_server_method)(); }

}  // extern "C"
