#pragma once
// The cookies of the browsers' shared store.
#include "cef/browser/cef_cookie.h"
#include "cef/cef_ref_ptr.h"

class CefCookieVisitor : public virtual CefBaseRefCounted {
 public:
  // Called once per cookie, `count` from 0 to `total` - 1; return false to
  // stop. Setting `deleteCookie` removes the cookie from the store. Never
  // called when the store holds no matching cookie.
  virtual bool Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) = 0;
};

class CefSetCookieCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnComplete(bool success) = 0;
};

class CefCompletionCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnComplete() = 0;
};

class CefCookieManager : public CefBaseRefCounted {
 public:
  // The store of every browser; usable as soon as the layer runs, before
  // any page exists. Null before cef_initialize. `callback` runs on TID_UI
  // when the store is ready.
  static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);

  // Any thread. False when the URL or the cookie cannot make a cookie. A
  // load started through the layer after this call sends the cookie.
  bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefSetCookieCallback> callback);
  // Any thread; the visitor is called on TID_UI. False when the layer does
  // not run.
  bool VisitUrlCookies(const CefString& url, bool includeHttpOnly, CefRefPtr<CefCookieVisitor> visitor);

 private:
  IMPLEMENT_REFCOUNTING(CefCookieManager);
};
