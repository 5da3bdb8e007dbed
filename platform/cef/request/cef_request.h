#pragma once
// A request a browser is about to make: method, URL, headers and body. A
// request handler may change it before it goes out.
#include <map>
#include <mutex>
#include <string>

#include "cef/request/cef_post_data.h"
#include "cef/cef_ref_ptr.h"
#include "cef/cef_string.h"

// Header names keep their case; several values of one name keep their order.
using CefHeaderMap = std::multimap<CefString, CefString>;

class CefRequest : public CefBaseRefCounted {
 public:
  using HeaderMap = CefHeaderMap;

  static CefRefPtr<CefRequest> Create() { return new CefRequest(CefString(), "GET"); }
  CefRequest(CefString url, CefString method) : url_(std::move(url)), method_(std::move(method)) {}

  CefString GetURL() const;
  CefString GetMethod() const;
  void GetHeaderMap(HeaderMap& headerMap) const;
  void SetHeaderMap(const HeaderMap& headerMap);
  // The first value of the header (name compared without case), or empty.
  CefString GetHeaderByName(const CefString& name) const;
  // Replaces every header of that name when `overwrite`, else adds one only
  // when the name is not there yet.
  void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite);
  CefRefPtr<CefPostData> GetPostData() const;
  void SetPostData(CefRefPtr<CefPostData> postData);

 private:
  mutable std::mutex mutex_;
  CefString url_;
  CefString method_;
  HeaderMap headers_;
  CefRefPtr<CefPostData> postData_;
  IMPLEMENT_REFCOUNTING(CefRequest);
};
