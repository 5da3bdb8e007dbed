#pragma once
// The client's own pages for a load that failed or a server whose
// certificate failed the checks: a full-window picture with the logo, a
// headline, the error's name and code, an advice line and buttons that act
// through QnApp (retry or continue, close the client, minimise, go back).
// Each page is plain-ASCII HTML; the failed address goes into it only
// through the encoders of browser/output_encoding.h.
#include <string>

#include "cef/cef_types.h"

// The page for a failed load of `url` (UTF-8) with the framework's error
// code `code` (negative).
std::string BuildNetErrorPage(const std::string& url, int code);

// The page for a certificate error of `url`; codes above -200 (no
// certificate error) get the network texts on the certificate picture.
std::string BuildCertErrorPage(const std::string& url, int code);

// The page for `url` whose web process ended with `status` twice in a short
// time, or used more memory than it may: retrying loads it afresh.
std::string BuildProcessGoneErrorPage(const std::string& url, cef_termination_status_t status);

// The name of the framework's constant for `code`, or "UNKNOWN".
std::string GetNetErrorName(int code);
