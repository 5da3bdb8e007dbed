#pragma once
// A resource handler that answers with the bytes of a stream. A stream that
// may block is read on TID_FILE.
#include <string>

#include "cef/request/cef_resource_handler.h"
#include "cef/request/cef_stream.h"

class CefStreamResourceHandler : public CefResourceHandler {
 public:
  CefStreamResourceHandler(const CefString& mime_type, CefRefPtr<CefStreamReader> stream);
  CefStreamResourceHandler(int status_code, const CefString& status_text, const CefString& mime_type,
                           CefResponse::HeaderMap header_map, CefRefPtr<CefStreamReader> stream);

  bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length, CefString& redirectUrl) override;
  bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefCallback> callback) override;

 private:
  const int status_;
  const CefString statusText_;
  const CefString mimeType_;
  const CefResponse::HeaderMap headers_;
  CefRefPtr<CefStreamReader> stream_;
  // The blocking path: bytes read ahead on TID_FILE, handed out on TID_IO.
  const bool mayBlock_;
  std::string ahead_;
  size_t aheadUsed_ = 0;
  bool ended_ = false;
  IMPLEMENT_REFCOUNTING(CefStreamResourceHandler);
};
