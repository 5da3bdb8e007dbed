#pragma once
// WebKit's load errors and TLS failures as the framework's ERR_* codes.
#include <gio/gio.h>

#include "cef/cef_types.h"

namespace cef_internal {

cef_errorcode_t NetErrorFromGError(const GError* error);
cef_errorcode_t CertErrorFromFlags(GTlsCertificateFlags flags);

}  // namespace cef_internal
