#include "cef/request/net_error.h"

#include <webkit2/webkit2.h>

namespace cef_internal {

namespace {

cef_errorcode_t FromIoError(int code) {
  switch (code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
      return ERR_CONNECTION_REFUSED;
    case G_IO_ERROR_TIMED_OUT:
      return ERR_CONNECTION_TIMED_OUT;
    case G_IO_ERROR_HOST_NOT_FOUND:
      return ERR_NAME_NOT_RESOLVED;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
      return ERR_ADDRESS_UNREACHABLE;
    case G_IO_ERROR_CONNECTION_CLOSED:
      return ERR_CONNECTION_CLOSED;
    case G_IO_ERROR_CANCELLED:
      return ERR_ABORTED;
    case G_IO_ERROR_PERMISSION_DENIED:
      return ERR_ACCESS_DENIED;
    case G_IO_ERROR_NOT_FOUND:
      return ERR_FILE_NOT_FOUND;
    default:
      return ERR_FAILED;
  }
}

// The engine's own refusals are errors a page should see, as Chromium
// reports them; only a load that a policy decision stopped or turned into a
// download is one that was not wanted.
cef_errorcode_t FromWebKitPolicyError(int code) {
  switch (code) {
    case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT:
      return ERR_UNSAFE_PORT;
    case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI:
      return ERR_INVALID_URL;
    default:
      return ERR_ABORTED;
  }
}

cef_errorcode_t FromWebKitNetworkError(int code) {
  switch (code) {
    case WEBKIT_NETWORK_ERROR_CANCELLED:
      return ERR_ABORTED;
    case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
      return ERR_UNKNOWN_URL_SCHEME;
    case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
      return ERR_FILE_NOT_FOUND;
    default:
      return ERR_FAILED;
  }
}

}  // namespace

cef_errorcode_t NetErrorFromGError(const GError* error) {
  if (!error) return ERR_FAILED;
  if (error->domain == G_IO_ERROR) return FromIoError(error->code);
  if (error->domain == G_RESOLVER_ERROR) return ERR_NAME_NOT_RESOLVED;
  if (error->domain == G_TLS_ERROR) return ERR_SSL_PROTOCOL_ERROR;
  if (error->domain == WEBKIT_NETWORK_ERROR) return FromWebKitNetworkError(error->code);
  if (error->domain == WEBKIT_POLICY_ERROR) return FromWebKitPolicyError(error->code);
  return ERR_FAILED;
}

cef_errorcode_t CertErrorFromFlags(GTlsCertificateFlags flags) {
  // The most telling failure first, as one code must stand for them all.
  if (flags & G_TLS_CERTIFICATE_REVOKED) return ERR_CERT_REVOKED;
  if (flags & G_TLS_CERTIFICATE_UNKNOWN_CA) return ERR_CERT_AUTHORITY_INVALID;
  if (flags & G_TLS_CERTIFICATE_BAD_IDENTITY) return ERR_CERT_COMMON_NAME_INVALID;
  if (flags & (G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_NOT_ACTIVATED)) return ERR_CERT_DATE_INVALID;
  if (flags & G_TLS_CERTIFICATE_INSECURE) return ERR_CERT_WEAK_SIGNATURE_ALGORITHM;
  return ERR_CERT_INVALID;
}

}  // namespace cef_internal
