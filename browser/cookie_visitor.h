#pragma once
// Collects the cookies the cookie store hands it into a name -> value map
// and signals its event once the last one has arrived, so that a thread
// waiting on the event can build a cookie header for a download outside the
// browser. The store calls Visit on TID_UI; the map may be read only after
// the event (it is not locked). With no cookie at all Visit is never called
// and the event never set: a waiter needs its own time-out.
#include <map>
#include <string>

#include "cef/browser/cef_cookie_manager.h"
#include "win32/kernel_object.h"

class CCookieVisitor : public CefCookieVisitor {
 public:
  CCookieVisitor();
  ~CCookieVisitor() override;

  bool Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) override;

  // Auto-reset, set after the last cookie.
  win32::HANDLE Event() const { return m_hEvent; }
  const std::map<std::wstring, std::wstring>& Cookies() const { return m_cookies; }

 private:
  win32::HANDLE m_hEvent = nullptr;
  std::map<std::wstring, std::wstring> m_cookies;
  IMPLEMENT_REFCOUNTING(CCookieVisitor);
};
