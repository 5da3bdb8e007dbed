/*
 * Streams a shared in-memory file without copying it; null bytes give an empty file, and each
 * reader keeps this object alive.
 */
#include "browser/package_file.h"

H5File::H5File(std::shared_ptr<const std::string> bytes)
    : bytes_(bytes ? std::move(bytes) : std::make_shared<const std::string>()) {}

CefRefPtr<CefStreamReader> H5File::GetStreamReader() {
  return CefStreamReader::CreateForHandler(new CefByteReadHandler(
      reinterpret_cast<const unsigned char*>(bytes_->data()), bytes_->size(), CefRefPtr<CefBaseRefCounted>(this)));
}
