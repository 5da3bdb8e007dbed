/*
 * Answers a request from an in-memory file in three ordered steps: ProcessRequest turns a Range
 * header into a status, a start and a remaining length and seeks the reader; GetResponseHeaders
 * reports them; ReadResponse copies bytes until the remaining length reaches zero.
 */
#include "browser/package_resource_handler.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

#include "browser/byte_range.h"

H5ResourceHandler::H5ResourceHandler(std::string mimeType, CefRefPtr<CefStreamReader> stream, std::uint64_t totalSize)
    : mimeType_(std::move(mimeType)), stream_(std::move(stream)), totalSize_(totalSize), remaining_(totalSize) {}

bool H5ResourceHandler::ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) {
  // Only a reader of memory is read here, on the caller's thread.
  if (!stream_ || stream_->MayBlock()) return false;
  // The default is the whole file with 200; a Range header below may narrow it.
  status_ = 200;
  first_ = 0;
  remaining_ = totalSize_;
  CefRequest::HeaderMap headers;
  if (request) request->GetHeaderMap(headers);
  // Only the first Range header is used; the loop stops after it, whatever its kind.
  for (const auto& [name, value] : headers) {
    // Header names are the same in any case.
    if (strcasecmp(name.ToString().c_str(), "Range") != 0) continue;
    const ByteRange range = FitByteRange(value.ToString(), totalSize_);
    if (range.kind == ByteRange::Kind::Part) {
      if (stream_->Seek(static_cast<int64_t>(range.first), SEEK_SET) != 0) return false;
      status_ = 206;
      first_ = range.first;
      // The bounds are inclusive: first 100 and last 199 of a 1000-byte file give 100 bytes and
      // "bytes 100-199/1000".
      remaining_ = range.last - range.first + 1;
    } else if (range.kind == ByteRange::Kind::Unsatisfiable) {
      status_ = 416;
      remaining_ = 0;
    }
    // A range of any other kind leaves the whole-file 200 answer.
    break;
  }
  callback->Continue();
  return true;
}

void H5ResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length, CefString&) {
  response->SetStatus(status_);
  response->SetStatusText(status_ == 206 ? "Partial Content" : status_ == 416 ? "Range Not Satisfiable" : "OK");
  response->SetMimeType(mimeType_);
  response->SetHeaderByName("Accept-Ranges", "bytes", true);
  const std::string size = std::to_string(totalSize_);
  if (status_ == 206) {
    response->SetHeaderByName(
        "Content-Range", "bytes " + std::to_string(first_) + "-" + std::to_string(first_ + remaining_ - 1) + "/" + size,
        true);
  } else if (status_ == 416) {
    response->SetHeaderByName("Content-Range", "bytes */" + size, true);
  }
  response_length = static_cast<int64_t>(remaining_);
}

bool H5ResourceHandler::ReadResponse(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefCallback>) {
  bytes_read = 0;
  // Returning false with nothing read ends the body; a 416 answer has nothing remaining, so it
  // sends no body.
  if (bytes_to_read <= 0 || remaining_ == 0) return false;
  auto* out = static_cast<char*>(data_out);
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(bytes_to_read), remaining_));
  std::size_t filled = 0;
  // Read may return fewer bytes than asked for; zero means the reader has no more.
  while (filled < wanted) {
    const std::size_t got = stream_->Read(out + filled, 1, wanted - filled);
    if (got == 0) break;
    filled += got;
  }
  remaining_ -= filled;
  bytes_read = static_cast<int>(filled);
  return filled > 0;
}
