/*
 * Every accessor holds the one mutex for its whole body, so a request can be read and changed from
 * several threads. Header lookups go through SameName, so names match regardless of case, while
 * the multimap keeps each spelling as it was stored.
 */
#include "cef/request/cef_request.h"

#include <strings.h>

namespace {

// Compares the UTF-8 forms with strcasecmp, so 'Content-Type' and 'content-type' match.
bool SameName(const CefString& a, const CefString& b) {
  return strcasecmp(a.ToString().c_str(), b.ToString().c_str()) == 0;
}

}  // namespace

CefString CefRequest::GetURL() const {
  std::lock_guard lock(mutex_);
  return url_;
}

CefString CefRequest::GetMethod() const {
  std::lock_guard lock(mutex_);
  return method_;
}

void CefRequest::GetHeaderMap(HeaderMap& headerMap) const {
  std::lock_guard lock(mutex_);
  headerMap = headers_;
}

void CefRequest::SetHeaderMap(const HeaderMap& headerMap) {
  std::lock_guard lock(mutex_);
  headers_ = headerMap;
}

CefString CefRequest::GetHeaderByName(const CefString& name) const {
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : headers_) {
    if (SameName(key, name)) return value;
  }
  return CefString();
}

void CefRequest::SetHeaderByName(const CefString& name, const CefString& value, bool overwrite) {
  std::lock_guard lock(mutex_);
  bool present = false;
  // With overwrite, every spelling of the name is erased: with 'Accept' and 'accept' stored,
  // ('ACCEPT', x, true) leaves a single 'ACCEPT' entry. Without overwrite, any match leaves the
  // map untouched.
  for (auto it = headers_.begin(); it != headers_.end();) {
    if (SameName(it->first, name)) {
      present = true;
      if (overwrite) {
        it = headers_.erase(it);
        continue;
      }
    }
    ++it;
  }
  if (overwrite || !present) headers_.emplace(name, value);
}

CefRefPtr<CefPostData> CefRequest::GetPostData() const {
  std::lock_guard lock(mutex_);
  return postData_;
}

void CefRequest::SetPostData(CefRefPtr<CefPostData> postData) {
  std::lock_guard lock(mutex_);
  postData_ = std::move(postData);
}
