/*
 * Sends one request through a libcurl easy handle on the calling thread. Each header line goes
 * into an UpstreamHead and each body chunk into the ResponseWriter, and the head is written at the
 * first body chunk or at the end. A Transfer on the stack is shared by every callback through
 * libcurl's data pointers. For certificates it is also reached through an SSL_CTX ex-data slot,
 * which OnSslContext sets and OnVerify reads to note the leaf's fingerprint and the first verify
 * error. After the transfer, the libcurl code and what was already written decide the outcome:
 * done, a certificate failure with GTls flags, or a cause for a server that was never reached.
 */
#include "cef/proxy/upstream_fetch.h"

#include <curl/curl.h>
#include <gio/gio.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <strings.h>

#include <cerrno>
#include <cstdlib>

#include "cef/proxy/proxy_certificate.h"
#include "cef/proxy/upstream_head.h"
#include "cef/uri_host.h"

namespace cef_internal {

namespace {

// verifyError keeps only the first failure OnVerify saw; writeFailed marks that the writer refused
// bytes, so no failure cause is reported afterwards.
struct Transfer {
  const UpstreamOptions* options;
  std::string host;
  std::string scope;
  ResponseWriter* writer;
  bool keepAlive;
  UpstreamHead head;
  std::string fingerprint;
  int verifyError = X509_V_OK;
  bool writeFailed = false;

  // The HeadWritten check lets both OnBody and the final step call this; the head goes out once.
  bool SendHead() {
    if (writer->HeadWritten()) return true;
    return writer->Head(head.Status(), head.Reason(), head.Headers(), head.Length(), keepAlive);
  }
};

// Filled once by FetchUpstream's one-time initialiser, before any handshake can reach OnSslContext
// or OnVerify.
int g_transferIndex = -1;

// OpenSSL calls this for each certificate of the chain; `leaf` is always the server's own
// certificate. A matching accepted fingerprint passes every step of the chain.
int OnVerify(int preverified, X509_STORE_CTX* store) {
  SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* transfer = ssl ? static_cast<Transfer*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), g_transferIndex)) : nullptr;
  // No Transfer attached: OpenSSL's own verdict stands.
  if (!transfer) return preverified;
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (transfer->fingerprint.empty()) transfer->fingerprint = CertificateFingerprint(leaf);
  auto accepted = transfer->options->acceptedCertificates.find(transfer->scope);
  if (accepted != transfer->options->acceptedCertificates.end()) {
    if (accepted->second == transfer->fingerprint) {
      // libcurl reads the handshake's verify result afterwards: clear it too.
      X509_STORE_CTX_set_error(store, X509_V_OK);
      return 1;
    }
    // libcurl's own host check is off for a host with an accepted
    // certificate; any other certificate of it must still name it.
    if (preverified && X509_STORE_CTX_get_error_depth(store) == 0 &&
        X509_check_host(leaf, transfer->host.c_str(), 0, 0, nullptr) != 1 &&
        X509_check_ip_asc(leaf, transfer->host.c_str(), 0) != 1) {
      X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
      preverified = 0;
    }
  }
  // Only the first error is kept, so the flags describe the earliest problem in the chain.
  if (!preverified && transfer->verifyError == X509_V_OK) {
    transfer->verifyError = X509_STORE_CTX_get_error(store);
  }
  return preverified;
}

// Adds the extra CA files, attaches the Transfer and installs OnVerify with peer verification on.
CURLcode OnSslContext(CURL*, void* sslContext, void* data) {
  auto* transfer = static_cast<Transfer*>(data);
  auto* context = static_cast<SSL_CTX*>(sslContext);
  // Runs after libcurl loaded the system store, so these add to it.
  for (const std::string& file : transfer->options->caFiles) {
    SSL_CTX_load_verify_locations(context, file.c_str(), nullptr);
  }
  // The verify callback gets no user pointer of its own; OnVerify finds the Transfer through this
  // slot.
  SSL_CTX_set_ex_data(context, g_transferIndex, transfer);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, OnVerify);
  return CURLE_OK;
}

// libcurl passes one whole header line per call, including the status line and any interim 1xx
// heads.
size_t OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  transfer->head.Line(std::string_view(data, size * count));
  // A different count ends the transfer: nothing of the answer goes out.
  return transfer->head.Refused() ? 0 : size * count;
}

// The first chunk writes the head. Returning 0 makes libcurl abort the transfer, and writeFailed
// keeps that abort from being reported as a server failure.
size_t OnBody(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  if (!transfer->SendHead() || !transfer->writer->Body(std::string_view(data, size * count))) {
    transfer->writeFailed = true;
    return 0;
  }
  return size * count;
}

// A nonzero return aborts the transfer; a null `stopping` never stops it.
int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<Transfer*>(self);
  return transfer->options->stopping && *transfer->options->stopping ? 1 : 0;
}

// X509_V_OK arrives here when the chain passed but libcurl's own host check failed. An expired
// leaf gives EXPIRED, and any error not listed counts as an unknown CA.
unsigned FlagsOfVerifyError(int error) {
  switch (error) {
    case X509_V_OK:
    case X509_V_ERR_HOSTNAME_MISMATCH:
      // The chain was good: the name did not match.
      return G_TLS_CERTIFICATE_BAD_IDENTITY;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return G_TLS_CERTIFICATE_EXPIRED;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return G_TLS_CERTIFICATE_NOT_ACTIVATED;
    case X509_V_ERR_CERT_REVOKED:
      return G_TLS_CERTIFICATE_REVOKED;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return G_TLS_CERTIFICATE_INSECURE;
    default:
      return G_TLS_CERTIFICATE_UNKNOWN_CA;
  }
}

}  // namespace

namespace {

// Why a transfer that failed before any answer could not reach its server.
UpstreamFailure FailureOfCurl(CURLcode code, int osError) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return UpstreamFailure::kNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      // A failed connect is split by its OS error: ETIMEDOUT is a timeout, ENETUNREACH or
      // EHOSTUNREACH is unreachable, and anything else counts as refused.
      if (osError == ETIMEDOUT) return UpstreamFailure::kTimedOut;
      if (osError == ENETUNREACH || osError == EHOSTUNREACH) return UpstreamFailure::kUnreachable;
      return UpstreamFailure::kRefused;
    case CURLE_OPERATION_TIMEDOUT:
      return UpstreamFailure::kTimedOut;
    case CURLE_GOT_NOTHING:
      return UpstreamFailure::kEmptyResponse;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return UpstreamFailure::kReset;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
      return UpstreamFailure::kTls;
    default:
      return UpstreamFailure::kOther;
  }
}

}  // namespace

std::string CertificateScope(const std::string& url) {
  // Normalising fills in the scheme's default port when the URL names none.
  GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_SCHEME_NORMALIZE, nullptr);
  if (!parsed) return std::string();
  std::string scope;
  if (const char* host = g_uri_get_host(parsed); host && *host && g_uri_get_port(parsed) > 0) {
    gchar* lower = g_ascii_strdown(host, -1);
    scope = std::string(lower) + ":" + std::to_string(g_uri_get_port(parsed));
    g_free(lower);
  }
  g_uri_unref(parsed);
  return scope;
}

UpstreamOutcome FetchUpstream(const UpstreamRequest& request, const UpstreamOptions& options, ResponseWriter& writer,
                              bool keepAlive) {
  // A static local is initialised once even under concurrent callers, so global init and the
  // ex-data index happen before the first transfer.
  static const bool initialised = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    g_transferIndex = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return true;
  }();
  (void)initialised;
  UpstreamOutcome outcome;
  // A handler may have changed the request: libcurl would send a line break
  // in any of these on as it is.
  if (!IsToken(request.method) || !IsSafeHeaderList(request.headers) || !IsOneLine(request.url) ||
      request.url.find_first_of(" \t") != std::string::npos) {
    outcome.kind = UpstreamOutcome::Kind::Refused;
    return outcome;
  }
  CURL* easy = curl_easy_init();
  // No handle: the outcome stays Failed with no cause.
  if (!easy) return outcome;
  Transfer transfer{&options, HostOfUri(request.url), CertificateScope(request.url), &writer, keepAlive};
  // Decides whether libcurl's host check is turned off below.
  const bool accepted = options.acceptedCertificates.count(transfer.scope) > 0;

  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) {
    // libcurl sets Host from the URL and Content-Length from the body itself, and Expect is
    // removed below.
    if (IsHopByHop(name) || strcasecmp(name.c_str(), "Host") == 0 || strcasecmp(name.c_str(), "Content-Length") == 0 ||
        strcasecmp(name.c_str(), "Expect") == 0) {
      continue;
    }
    // For libcurl, "Name;" sends a header with an empty value, while "Name:" would remove the
    // header.
    headers = curl_slist_append(headers, (name + (value.empty() ? ";" : ": " + value)).c_str());
  }
  // libcurl's own defaults stay out of what the browser sent.
  if (!FindHeader(request.headers, "Accept")) headers = curl_slist_append(headers, "Accept:");
  // An empty Expect stops libcurl from sending "Expect: 100-continue" before a body.
  headers = curl_slist_append(headers, "Expect:");
  curl_slist* connectTo = nullptr;
  for (const std::string& entry : options.connectTo) connectTo = curl_slist_append(connectTo, entry.c_str());

  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Connecting may take at most 30 s. Once connected, the transfer ends when it moves under 1 byte
  // per second for 120 s.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 120L);
  curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // A certificate the user accepted for this host stands for the host check too.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, accepted ? 0L : 2L);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  if (connectTo) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  // Progress callbacks are off by default; without this OnProgress would never run and `stopping`
  // would go unseen.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
  if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (request.method == "POST" || !request.body.empty()) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
  }
  if (request.method != "GET" && request.method != "POST" && request.method != "HEAD") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  CURLcode code = curl_easy_perform(easy);
  long osError = 0;
  // Read before cleanup frees the handle; FailureOfCurl uses it to split connect failures.
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  curl_slist_free_all(connectTo);

  // Success also needs a final head that ended and was not refused. A transfer that returned OK
  // without one stays Failed with no cause.
  if (code == CURLE_OK && transfer.head.Done() && !transfer.head.Refused()) {
    // Finish fails too when the body ended short of its announced length.
    outcome.kind = transfer.SendHead() && writer.Finish() ? UpstreamOutcome::Kind::Done : UpstreamOutcome::Kind::Failed;
  } else if (code == CURLE_PEER_FAILED_VERIFICATION && !writer.HeadWritten()) {
    outcome.kind = UpstreamOutcome::Kind::CertificateFailed;
    outcome.certificateFlags = FlagsOfVerifyError(transfer.verifyError);
    outcome.fingerprint = transfer.fingerprint;
  } else if (code != CURLE_OK && !writer.HeadWritten() && !transfer.writeFailed) {
    outcome.failure = FailureOfCurl(code, static_cast<int>(osError));
  }
  return outcome;
}

}  // namespace cef_internal
