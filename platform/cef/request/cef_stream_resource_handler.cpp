/*
 * Answers with a fixed status, MIME type and headers, then streams the body. A non-blocking stream
 * is read directly inside ReadResponse. A blocking one is filled into ahead_ on TID_FILE in pieces
 * the size of the last request, then handed out on TID_IO from ahead_ until it runs dry. mayBlock_
 * is fixed when the handler is built.
 */
#include "cef/request/cef_stream_resource_handler.h"

#include <algorithm>
#include <cstring>

#include "cef/cef_task.h"
#include "cef/runtime.h"

CefStreamResourceHandler::CefStreamResourceHandler(const CefString& mime_type, CefRefPtr<CefStreamReader> stream)
    : CefStreamResourceHandler(200, "OK", mime_type, {}, std::move(stream)) {}

CefStreamResourceHandler::CefStreamResourceHandler(int status_code, const CefString& status_text,
                                                   const CefString& mime_type, CefResponse::HeaderMap header_map,
                                                   CefRefPtr<CefStreamReader> stream)
    : status_(status_code),
      statusText_(status_text),
      mimeType_(mime_type),
      headers_(std::move(header_map)),
      stream_(std::move(stream)),
      mayBlock_(stream_ && stream_->MayBlock()) {}

bool CefStreamResourceHandler::ProcessRequest(CefRefPtr<CefRequest>, CefRefPtr<CefCallback> callback) {
  callback->Continue();
  return true;
}

void CefStreamResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                                                  CefString&) {
  response->SetStatus(status_);
  response->SetStatusText(statusText_);
  response->SetMimeType(mimeType_);
  if (!headers_.empty()) response->SetHeaderMap(headers_);
  // -1 sends the body in chunks of unknown total; with no stream, the length is 0 and the body is
  // empty.
  response_length = stream_ ? -1 : 0;
}

bool CefStreamResourceHandler::ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                                            CefRefPtr<CefCallback> callback) {
  bytes_read = 0;
  if (!stream_ || bytes_to_read <= 0) return false;
  auto* out = static_cast<char*>(data_out);
  if (!mayBlock_) {
    // Reads single-byte items until the buffer is full or the stream gives nothing; returning
    // false when no bytes came ends the body.
    while (bytes_read < bytes_to_read) {
      const size_t got = stream_->Read(out + bytes_read, 1, static_cast<size_t>(bytes_to_read - bytes_read));
      if (got == 0) break;
      bytes_read += static_cast<int>(got);
    }
    return bytes_read > 0;
  }
  // Serves what was read ahead: with 100 bytes buffered and 40 asked each time, the calls give 40,
  // 40 and 20, and the next call starts a new fill.
  if (aheadUsed_ < ahead_.size()) {
    bytes_read = static_cast<int>(std::min<size_t>(static_cast<size_t>(bytes_to_read), ahead_.size() - aheadUsed_));
    std::memcpy(out, ahead_.data() + aheadUsed_, static_cast<size_t>(bytes_read));
    aheadUsed_ += static_cast<size_t>(bytes_read);
    return true;
  }
  // ended_ is set only when a fill got no bytes at all.
  if (ended_) return false;
  // Nothing read ahead: fill on the file thread; the layer asks again after
  // the callback, and no read of this handler runs meanwhile.
  CefRefPtr<CefStreamResourceHandler> self(this);
  cef_internal::Runtime* runtime = cef_internal::Runtime::Get();
  if (!runtime) return false;
  // The captured reference keeps the handler alive while the file thread works on its buffer.
  runtime->File().Post([self, callback, wanted = static_cast<size_t>(bytes_to_read)] {
    self->ahead_.resize(wanted);
    size_t filled = 0;
    while (filled < wanted) {
      const size_t got = self->stream_->Read(self->ahead_.data() + filled, 1, wanted - filled);
      if (got == 0) break;
      filled += got;
    }
    self->ahead_.resize(filled);
    self->aheadUsed_ = 0;
    self->ended_ = filled == 0;
    callback->Continue();
  });
  return true;
}
