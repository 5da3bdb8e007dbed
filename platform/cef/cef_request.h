#pragma once
// A request a browser is about to make.
#include "cef/cef_ref_ptr.h"
#include "cef/cef_string.h"

class CefRequest : public CefBaseRefCounted {
 public:
  CefRequest(CefString url, CefString method) : url_(std::move(url)), method_(std::move(method)) {}
  CefString GetURL() const { return url_; }
  CefString GetMethod() const { return method_; }

 private:
  CefString url_;
  CefString method_;
  IMPLEMENT_REFCOUNTING(CefRequest);
};
