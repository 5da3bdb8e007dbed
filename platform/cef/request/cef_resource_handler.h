#pragma once
// Answers one request in place of the network. The layer calls every
// method on TID_IO; a method that has to wait hands its work on and calls
// the callback (from any thread) when it is done.
#include <cstdint>

#include "cef/cef_callback.h"
#include "cef/request/cef_request.h"
#include "cef/request/cef_response.h"

class CefResourceHandler : public virtual CefBaseRefCounted {
 public:
  // True to handle the request: call callback->Continue() once the answer's
  // headers are known (now or later). False cancels the request.
  virtual bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) = 0;
  // Status, MIME type and headers of the answer. `response_length` is the
  // body's size, or -1 when unknown (the body then goes out in chunks). A
  // non-empty `redirectUrl` answers with a redirect there instead.
  virtual void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                                  CefString& redirectUrl) = 0;
  // Copies up to `bytes_to_read` body bytes and returns true. With nothing
  // ready yet: `bytes_read` = 0, return true and call callback->Continue()
  // when there is; false once the body has ended (or failed).
  virtual bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefCallback> callback) = 0;
  virtual bool CanGetCookie(const void* /*cookie*/) { return true; }
  virtual bool CanSetCookie(const void* /*cookie*/) { return true; }
  // The request ended before the body did (the page went away).
  virtual void Cancel() {}
};
