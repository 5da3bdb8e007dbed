/*
 * Bridges the framework's cookie calls to WebKit's cookie manager for the runtime's web context.
 * SetCookie builds a SoupCookie on the caller's thread, then posts the store write to TID_UI,
 * bracketing it with CookieWriteStarted and CookieWriteFinished. VisitUrlCookies posts an
 * asynchronous query; OnCookies drops HttpOnly cookies when asked to and VisitList hands the rest
 * one by one to the visitor. Heap state that crosses WebKit's callbacks (the boxed set callback,
 * VisitQuery) is deleted by the callback that last uses it.
 */
#include "cef/browser/cef_cookie_manager.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>


#include "cef/browser/cookie_write_gate.h"
#include "cef/runtime.h"
#include "cef/task_thread.h"
#include "cef/uri_host.h"

using cef_internal::RunOnUi;

namespace {

// Null when the runtime is not up; each caller then fails or skips its work.
WebKitCookieManager* Store() {
  cef_internal::Runtime* runtime = cef_internal::Runtime::Get();
  if (!runtime) return nullptr;
  return webkit_website_data_manager_get_cookie_manager(
      webkit_web_context_get_website_data_manager(runtime->Context()));
}

CefTime FromDateTime(GDateTime* time) {
  CefTime result;
  if (!time) return result;
  // Converted to UTC first, so the fields match CefCookie's UTC expiry.
  GDateTime* utc = g_date_time_to_utc(time);
  result.year = g_date_time_get_year(utc);
  result.month = g_date_time_get_month(utc);
  // GLib numbers Monday 1 to Sunday 7; modulo 7 turns Sunday into 0 (7 % 7 = 0) and leaves Monday
  // to Saturday as 1 to 6.
  result.day_of_week = g_date_time_get_day_of_week(utc) % 7;
  result.day_of_month = g_date_time_get_day_of_month(utc);
  result.hour = g_date_time_get_hour(utc);
  result.minute = g_date_time_get_minute(utc);
  result.second = g_date_time_get_second(utc);
  g_date_time_unref(utc);
  return result;
}

CefCookie FromSoup(SoupCookie* soup) {
  CefCookie cookie;
  cookie.name = soup_cookie_get_name(soup);
  cookie.value = soup_cookie_get_value(soup);
  cookie.domain = soup_cookie_get_domain(soup);
  cookie.path = soup_cookie_get_path(soup);
  cookie.secure = soup_cookie_get_secure(soup);
  cookie.httponly = soup_cookie_get_http_only(soup);
  if (GDateTime* expires = soup_cookie_get_expires(soup)) {
    cookie.has_expires = true;
    cookie.expires = FromDateTime(expires);
  }
  return cookie;
}

// Hands the cookies of a finished query to the visitor, on TID_UI.
void VisitList(WebKitCookieManager* store, GList* cookies, CefRefPtr<CefCookieVisitor> visitor) {
  // Counts every cookie passed in, so total stays the same even when the visitor stops early.
  const int total = static_cast<int>(g_list_length(cookies));
  int count = 0;
  for (GList* it = cookies; it; it = it->next, ++count) {
    auto* soup = static_cast<SoupCookie*>(it->data);
    bool remove = false;
    const bool more = visitor->Visit(FromSoup(soup), count, total, remove);
    // The deletion is started with no completion callback, so the visitor is not told whether it
    // worked.
    if (remove) webkit_cookie_manager_delete_cookie(store, soup, nullptr, nullptr, nullptr);
    if (!more) break;
  }
  // The list and every SoupCookie in it belong to this function and are freed even when the
  // visitor stopped early.
  g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

// Heap-allocated for each query, carried as WebKit's user data, and deleted by OnCookies.
struct VisitQuery {
  CefRefPtr<CefCookieVisitor> visitor;
  bool includeHttpOnly = true;
};

void OnCookies(GObject* source, GAsyncResult* result, gpointer data) {
  auto* query = static_cast<VisitQuery*>(data);
  auto* store = WEBKIT_COOKIE_MANAGER(source);
  // Errors are dropped: a failed query gives a null list, which VisitList treats as empty, so the
  // visitor is never called.
  GList* cookies = webkit_cookie_manager_get_cookies_finish(store, result, nullptr);
  if (!query->includeHttpOnly) {
    // next is saved first because deleting the link makes it->next unusable.
    for (GList* it = cookies; it;) {
      GList* next = it->next;
      if (soup_cookie_get_http_only(static_cast<SoupCookie*>(it->data))) {
        soup_cookie_free(static_cast<SoupCookie*>(it->data));
        cookies = g_list_delete_link(cookies, it);
      }
      it = next;
    }
  }
  VisitList(store, cookies, query->visitor);
  delete query;
}

}  // namespace

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback> callback) {
  if (!cef_internal::Runtime::Get()) return nullptr;
  // One instance, created on the first call made while the runtime exists and shared by every
  // later call.
  static CefRefPtr<CefCookieManager> manager(new CefCookieManager());
  // The callback is posted through RunOnUi, not called here.
  if (callback) RunOnUi([callback] { callback->OnComplete(); });
  return manager;
}

bool CefCookieManager::SetCookie(const CefString& url, const CefCookie& cookie,
                                 CefRefPtr<CefSetCookieCallback> callback) {
  const std::string host = cef_internal::HostOfUri(url.ToString());
  // A URL with no host or a nameless cookie is refused before anything is posted.
  if (host.empty() || cookie.name.empty()) return false;
  if (!cef_internal::Runtime::Get()) return false;
  const std::string domain = cookie.domain.empty() ? host : cookie.domain.ToString();
  const std::string path = cookie.path.empty() ? "/" : cookie.path.ToString();
  SoupCookie* soup = soup_cookie_new(cookie.name.ToString().c_str(), cookie.value.ToString().c_str(), domain.c_str(),
                                     path.c_str(), -1);
  soup_cookie_set_secure(soup, cookie.secure);
  soup_cookie_set_http_only(soup, cookie.httponly);
  if (cookie.has_expires) {
    // CefTime's millisecond and day_of_week are not used; when GLib rejects the date it returns
    // null and the cookie stays a session cookie.
    GDateTime* expires = g_date_time_new_utc(cookie.expires.year, cookie.expires.month, cookie.expires.day_of_month,
                                             cookie.expires.hour, cookie.expires.minute, cookie.expires.second);
    if (expires) {
      soup_cookie_set_expires(soup, expires);
      g_date_time_unref(expires);
    }
  }
  // Counted at once, on this thread's order of calls, so that a load asked
  // for after this call waits for the write even when both are posted.
  RunOnUi([soup, callback] {
    WebKitCookieManager* store = Store();
    if (!store) {
      soup_cookie_free(soup);
      if (callback) callback->OnComplete(false);
      return;
    }
    // Counted only once the store exists, so the early return above leaves the count alone; each
    // start is matched by the CookieWriteFinished in the add callback.
    cef_internal::CookieWriteStarted();
    // The callback is boxed on the heap to travel as gpointer; the completion callback deletes the
    // box.
    auto* held = new CefRefPtr<CefSetCookieCallback>(callback);
    webkit_cookie_manager_add_cookie(
        store, soup, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* callback = static_cast<CefRefPtr<CefSetCookieCallback>*>(data);
          const bool ok = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
          cef_internal::CookieWriteFinished();
          if (*callback) (*callback)->OnComplete(ok);
          delete callback;
        },
        held);
    // This task's SoupCookie is released whatever the add's outcome; only the boxed callback
    // outlives the task.
    soup_cookie_free(soup);
  });
  return true;
}

bool CefCookieManager::VisitUrlCookies(const CefString& url, bool includeHttpOnly,
                                       CefRefPtr<CefCookieVisitor> visitor) {
  if (!visitor || !cef_internal::Runtime::Get()) return false;
  RunOnUi([visitor, includeHttpOnly, uri = url.ToString()] {
    // When the store is gone by then, nothing is queried and the visitor is never called, though
    // true was already returned.
    if (WebKitCookieManager* store = Store()) {
      webkit_cookie_manager_get_cookies(store, uri.c_str(), nullptr, OnCookies,
                                        new VisitQuery{visitor, includeHttpOnly});
    }
  });
  return true;
}
