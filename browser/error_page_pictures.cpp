/*
 * Base64-encodes the error pages' pictures from the program's ERRORPAGE resources. Each accessor
 * keeps its result in a function-local static, so each picture is looked up and encoded once and
 * then shared by every later call.
 */
#include "browser/error_page_pictures.h"

#include "core/base64.h"
#include "win32/resource.h"

namespace error_page_pictures {
namespace {

// A missing resource yields the empty string, and that empty result is kept like any other, so the
// lookup is not retried.
std::string Encoded(const wchar_t* name) {
  const auto bytes = win32::FindResource(name, L"ERRORPAGE");
  return bytes ? Base64Encode(*bytes) : std::string();
}

}  // namespace

const std::string& NetworkBackgroundPng() {
  static const std::string picture = Encoded(L"network_background.png");
  return picture;
}

const std::string& CertificateBackgroundJpeg() {
  static const std::string picture = Encoded(L"certificate_background.jpg");
  return picture;
}

const std::string& LogoPng() {
  static const std::string picture = Encoded(L"logo.png");
  return picture;
}

const std::string& MinimizeIconPng() {
  static const std::string picture = Encoded(L"minimize.png");
  return picture;
}

const std::string& CloseIconPng() {
  static const std::string picture = Encoded(L"close.png");
  return picture;
}

}  // namespace error_page_pictures
