#pragma once
// A request made outside any browser, and the client that receives its
// answer. Declared as interfaces only: nothing in this system starts such a
// request (every download goes through platform/net), so the layer has no
// request behind them; a client is written against them so that one can be
// given a request, and its tests play the request's part.
#include <cstddef>
#include <cstdint>

#include "cef/cef_ref_ptr.h"
#include "cef/cef_string.h"
#include "cef/cef_types.h"
#include "cef/request/cef_auth_callback.h"
#include "cef/request/cef_response.h"

enum cef_urlrequest_status_t {
  UR_UNKNOWN = 0,
  UR_SUCCESS,     // the answer arrived in full
  UR_IO_PENDING,  // still under way
  UR_CANCELED,
  UR_FAILED,  // GetRequestError says why
};

class CefURLRequest : public virtual CefBaseRefCounted {
 public:
  using Status = cef_urlrequest_status_t;
  using ErrorCode = cef_errorcode_t;

  virtual Status GetRequestStatus() = 0;
  // ERR_NONE unless the request failed.
  virtual ErrorCode GetRequestError() = 0;
  // The answer's status and headers once they arrived, else null.
  virtual CefRefPtr<CefResponse> GetResponse() = 0;
};

// Every method is called on the thread that started the request.
class CefURLRequestClient : public virtual CefBaseRefCounted {
 public:
  // The request ended: successfully, cancelled or failed (its status says).
  virtual void OnRequestComplete(CefRefPtr<CefURLRequest> request) = 0;
  // Bytes of the request's body sent so far; `total` is -1 when unknown.
  virtual void OnUploadProgress(CefRefPtr<CefURLRequest> request, int64_t current, int64_t total) = 0;
  // Bytes of the answer's body received so far; `total` is -1 when unknown.
  virtual void OnDownloadProgress(CefRefPtr<CefURLRequest> request, int64_t current, int64_t total) = 0;
  // The next piece of the answer's body; `data` is valid during the call.
  virtual void OnDownloadData(CefRefPtr<CefURLRequest> request, const void* data, std::size_t data_length) = 0;
  // True to answer a request for credentials through `callback` (now or
  // later); false cancels the request.
  virtual bool GetAuthCredentials(bool isProxy, const CefString& host, int port, const CefString& realm,
                                  const CefString& scheme, CefRefPtr<CefAuthCallback> callback) = 0;
};
