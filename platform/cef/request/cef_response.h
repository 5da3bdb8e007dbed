#pragma once
// The answer a resource handler gives: status, MIME type, charset, headers.
#include <mutex>

#include "cef/cef_ref_ptr.h"
#include "cef/request/cef_request.h"
#include "cef/cef_types.h"

class CefResponse : public CefBaseRefCounted {
 public:
  using HeaderMap = CefHeaderMap;

  static CefRefPtr<CefResponse> Create() { return new CefResponse(); }

  int GetStatus() const;
  void SetStatus(int status);
  CefString GetStatusText() const;
  void SetStatusText(const CefString& statusText);
  CefString GetMimeType() const;
  void SetMimeType(const CefString& mimeType);
  CefString GetCharset() const;
  cef_errorcode_t GetError() const;
  void GetHeaderMap(HeaderMap& headerMap) const;
  void SetHeaderMap(const HeaderMap& headerMap);
  // The first value of the header (name compared without case), or empty.
  CefString GetHeaderByName(const CefString& name) const;
  void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite);

 private:
  mutable std::mutex mutex_;
  int status_ = 0;
  CefString statusText_;
  CefString mimeType_;
  CefString charset_;
  cef_errorcode_t error_ = ERR_NONE;
  // Kept in a request object, which already has the header rules.
  CefRefPtr<CefRequest> headers_{CefRequest::Create()};
  IMPLEMENT_REFCOUNTING(CefResponse);
};
