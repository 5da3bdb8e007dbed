// libcurl's functions the program calls, opened on first use (downloads,
// the update service, the front end's upstream fetches).
#include <curl/curl.h>

#include <cstdarg>

#include "dynload/lazy_library.h"

// The header's type-checking macros would take these definitions for calls.
#undef curl_easy_setopt
#undef curl_easy_getinfo

namespace {
constinit dynload::LazyLibrary g_curl{RIDOR_SONAME_CURL};
}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) { return DYNLOAD_REAL(g_curl, curl_global_init)(flags); }

CURL* curl_easy_init(void) { return DYNLOAD_REAL(g_curl, curl_easy_init)(); }

// The value's type follows from the option's number, by the ranges libcurl
// itself reads it with: a long, an object pointer, a function pointer, a
// curl_off_t or a blob pointer.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  const auto real = DYNLOAD_REAL(g_curl, curl_easy_setopt);
  va_list args;
  va_start(args, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = real(curl, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    result = real(curl, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    using AnyFunction = void (*)();
    result = real(curl, option, va_arg(args, AnyFunction));
  } else if (option < CURLOPTTYPE_BLOB) {
    result = real(curl, option, va_arg(args, curl_off_t));
  } else {
    result = real(curl, option, va_arg(args, void*));
  }
  va_end(args);
  return result;
}

// Every kind of information is answered through a pointer to where it goes.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  const auto real = DYNLOAD_REAL(g_curl, curl_easy_getinfo);
  va_list args;
  va_start(args, info);
  void* where = va_arg(args, void*);
  va_end(args);
  return real(curl, info, where);
}

CURLcode curl_easy_perform(CURL* curl) { return DYNLOAD_REAL(g_curl, curl_easy_perform)(curl); }

void curl_easy_cleanup(CURL* curl) { DYNLOAD_REAL(g_curl, curl_easy_cleanup)(curl); }

const char* curl_easy_strerror(CURLcode code) { return DYNLOAD_REAL(g_curl, curl_easy_strerror)(code); }

void curl_free(void* p) { DYNLOAD_REAL(g_curl, curl_free)(p); }

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return DYNLOAD_REAL(g_curl, curl_slist_append)(list, text);
}

void curl_slist_free_all(curl_slist* list) { DYNLOAD_REAL(g_curl, curl_slist_free_all)(list); }

CURLM* curl_multi_init(void) { return DYNLOAD_REAL(g_curl, curl_multi_init)(); }

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  return DYNLOAD_REAL(g_curl, curl_multi_add_handle)(multi, easy);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  return DYNLOAD_REAL(g_curl, curl_multi_remove_handle)(multi, easy);
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extraFds[], unsigned int extraCount, int timeoutMs, int* ret) {
  return DYNLOAD_REAL(g_curl, curl_multi_poll)(multi, extraFds, extraCount, timeoutMs, ret);
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  return DYNLOAD_REAL(g_curl, curl_multi_perform)(multi, running);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
  return DYNLOAD_REAL(g_curl, curl_multi_info_read)(multi, queued);
}

CURLMcode curl_multi_cleanup(CURLM* multi) { return DYNLOAD_REAL(g_curl, curl_multi_cleanup)(multi); }

const char* curl_multi_strerror(CURLMcode code) { return DYNLOAD_REAL(g_curl, curl_multi_strerror)(code); }

CURLU* curl_url(void) { return DYNLOAD_REAL(g_curl, curl_url)(); }

void curl_url_cleanup(CURLU* url) { DYNLOAD_REAL(g_curl, curl_url_cleanup)(url); }

CURLUcode curl_url_get(CURLU* url, CURLUPart what, char** part, unsigned int flags) {
  return DYNLOAD_REAL(g_curl, curl_url_get)(url, what, part, flags);
}

CURLUcode curl_url_set(CURLU* url, CURLUPart what, const char* part, unsigned int flags) {
  return DYNLOAD_REAL(g_curl, curl_url_set)(url, what, part, flags);
}

}  // extern "C"
