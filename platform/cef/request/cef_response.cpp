/*
 * Scalar fields are read and written under the object's own mutex; headers live in a private
 * CefRequest, so they follow the request's case-insensitive matching and overwrite rules.
 */
#include "cef/request/cef_response.h"

int CefResponse::GetStatus() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void CefResponse::SetStatus(int status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

CefString CefResponse::GetStatusText() const {
  std::lock_guard lock(mutex_);
  return statusText_;
}

void CefResponse::SetStatusText(const CefString& statusText) {
  std::lock_guard lock(mutex_);
  statusText_ = statusText;
}

CefString CefResponse::GetMimeType() const {
  std::lock_guard lock(mutex_);
  return mimeType_;
}

void CefResponse::SetMimeType(const CefString& mimeType) {
  std::lock_guard lock(mutex_);
  mimeType_ = mimeType;
}

CefString CefResponse::GetCharset() const {
  std::lock_guard lock(mutex_);
  return charset_;
}

cef_errorcode_t CefResponse::GetError() const {
  std::lock_guard lock(mutex_);
  return error_;
}

// No lock here: the header object serialises these calls on its own mutex, and headers_ is never
// reassigned in this class.
void CefResponse::GetHeaderMap(HeaderMap& headerMap) const { headers_->GetHeaderMap(headerMap); }

void CefResponse::SetHeaderMap(const HeaderMap& headerMap) { headers_->SetHeaderMap(headerMap); }

CefString CefResponse::GetHeaderByName(const CefString& name) const { return headers_->GetHeaderByName(name); }

void CefResponse::SetHeaderByName(const CefString& name, const CefString& value, bool overwrite) {
  headers_->SetHeaderByName(name, value, overwrite);
}
