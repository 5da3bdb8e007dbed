/*
 * Adds the configured CA bundle file to the browser layer's trusted authorities, and logs the
 * file's name when the layer refuses it.
 */
#include "browser/network_trust.h"

#include <string>

#include "cef/cef_app.h"
#include "core/http_session_settings.h"
#include "core/logger.h"
#include "win32/code_page.h"

bool TrustNetworkCaBundle() {
  const std::string file = GetCaBundleFile();
  if (file.empty() || cef_add_trusted_ca_file(file)) return true;
  WriteLog(L"TrustNetworkCaBundle", L"the CA bundle could not be read: " + win32::Utf8ToWideLossy(file));
  return false;
}
