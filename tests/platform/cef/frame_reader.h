#pragma once
// A test's own end of a page's call channel: the next frame written on it,
// read blocking, and frames to write on it.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cef/call_channel.h"
#include "cef/process_message_codec.h"

namespace cef_test {

inline bool ReadWhole(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The next frame's message and kind; null when the peer went or the bytes
// are no frame.
inline CefRefPtr<CefProcessMessage> ReadFrame(int fd, cef_internal::FrameKind* kind = nullptr) {
  std::uint32_t length = 0;
  if (!ReadWhole(fd, &length, sizeof length) || length > cef_internal::kMaxFrameBytes) return nullptr;
  std::vector<char> data(length);
  if (!ReadWhole(fd, data.data(), data.size())) return nullptr;
  cef_internal::FrameKind read = cef_internal::FrameKind::kMessage;
  CefRefPtr<CefProcessMessage> message = cef_internal::DecodeFramePayload(data.data(), data.size(), &read);
  if (kind) *kind = read;
  return message;
}

inline std::string FrameOf(const CefRefPtr<CefProcessMessage>& message,
                           cef_internal::FrameKind kind = cef_internal::FrameKind::kMessage) {
  return cef_internal::EncodeFrame(kind, *message);
}

}  // namespace cef_test
