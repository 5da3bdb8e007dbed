#pragma once
// Answers one request with a file of the offline package: its MIME type,
// its length, and the one byte range a "Range" header asks for (206 with
// "Content-Range", or 416 with "bytes */size" for a range that starts at or
// past the end). The file's reader never blocks (it reads memory), so every
// call is answered at once on the layer's IO thread.
#include <cstdint>
#include <string>

#include "cef/request/cef_resource_handler.h"
#include "cef/request/cef_stream.h"

class H5ResourceHandler : public CefResourceHandler {
 public:
  // `stream` must not block: a reader of an in-memory file.
  H5ResourceHandler(std::string mimeType, CefRefPtr<CefStreamReader> stream, std::uint64_t totalSize);

  // CefResourceHandler:
  bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length, CefString& redirectUrl) override;
  bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefCallback> callback) override;

 private:
  const std::string mimeType_;
  CefRefPtr<CefStreamReader> stream_;
  const std::uint64_t totalSize_;
  int status_ = 200;
  std::uint64_t first_ = 0;
  std::uint64_t remaining_ = 0;  // body bytes still to send
  IMPLEMENT_REFCOUNTING(H5ResourceHandler);
};
