#include "browser/cookie_visitor.h"

CCookieVisitor::CCookieVisitor() : m_hEvent(win32::CreateEventW(win32::FALSE_, win32::FALSE_)) {}

CCookieVisitor::~CCookieVisitor() {
  if (m_hEvent) win32::CloseHandle(m_hEvent);
  m_hEvent = nullptr;
}

bool CCookieVisitor::Visit(const CefCookie& cookie, int count, int total, bool&) {
  if (count == total) return false;
  const std::wstring name = cookie.name.ToWString();
  const std::wstring value = cookie.value.ToWString();
  // A nameless or valueless cookie is no pair, but still counts toward the
  // last one.
  if (!name.empty() && !value.empty()) m_cookies[name] = value;
  if (count + 1 == total && m_hEvent) win32::SetEvent(m_hEvent);
  return true;
}
