#pragma once
// The error pages' pictures, base64, from the program's ERRORPAGE resources:
// the network page's background (PNG, 1180 x 800), the certificate page's
// (JPEG, 1200 x 680), the logo (the client's mark, PNG, 41 x 41) and the
// minimise and close icons (PNG, 16 x 16). Each is encoded at its first use
// and kept; "" when the resource is missing. Any thread.
#include <string>

namespace error_page_pictures {

const std::string& NetworkBackgroundPng();
const std::string& CertificateBackgroundJpeg();
const std::string& LogoPng();
const std::string& MinimizeIconPng();
const std::string& CloseIconPng();

}  // namespace error_page_pictures
