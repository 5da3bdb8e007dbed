#pragma once
// The error pages' pictures, base64 (tools/make_error_page_pictures.c): the
// network page's background (PNG, 1180 x 800), the certificate page's (JPEG,
// 1200 x 680), the logo (PNG, 221 x 41) and the minimise and close icons
// (PNG, 16 x 16).
#include <string_view>

namespace error_page_pictures {

extern const std::string_view kNetworkBackgroundPng;
extern const std::string_view kCertificateBackgroundJpeg;
extern const std::string_view kLogoPng;
extern const std::string_view kMinimizeIconPng;
extern const std::string_view kCloseIconPng;

}  // namespace error_page_pictures
