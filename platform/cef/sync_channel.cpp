/*
 * Frames process messages as a native-order 4-byte length followed by a serialised GVariant, and
 * moves frames over a stream socket with loops that retry interrupted calls and treat end of
 * stream as failure. The length is bounded by kMaxSyncFrameBytes on both the writing and the
 * reading side.
 */
#include "cef/sync_channel.h"

#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "cef/process_message_codec.h"

namespace cef_internal {

namespace {

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL: a peer that went is a failure, not the end of the process.
    const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 means the peer closed mid-frame, which fails the read instead of looping
    // forever.
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string EncodeFrame(const std::string& name, GVariant* arguments) {
  GVariant* frame = g_variant_ref_sink(g_variant_new("(s@av)", name.c_str(), arguments));
  const std::size_t size = g_variant_get_size(frame);
  std::string bytes;
  // An oversized frame yields an empty string, which WriteSyncFrame reports as failure; a 100-byte
  // payload yields 104 bytes.
  if (size <= kMaxSyncFrameBytes) {
    const auto length = static_cast<std::uint32_t>(size);
    bytes.resize(sizeof length + size);
    std::memcpy(bytes.data(), &length, sizeof length);
    // g_variant_store wants an aligned target; the payload follows the length.
    std::memcpy(bytes.data() + sizeof length, g_variant_get_data(frame), size);
  }
  g_variant_unref(frame);
  return bytes;
}

CefRefPtr<CefProcessMessage> DecodeFramePayload(const char* data, std::size_t size) {
  GBytes* bytes = g_bytes_new(data, size);
  // Untrusted bytes: GVariant reads a frame that is not in normal form as
  // its type's default value instead of trusting its offsets.
  GVariant* frame = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(kSyncFrameType), bytes, FALSE));
  // The variant holds its own reference to the bytes, and g_bytes_new copied the input, so the
  // caller's buffer may be freed.
  g_bytes_unref(bytes);
  const gchar* name = nullptr;
  GVariant* arguments = nullptr;
  g_variant_get(frame, "(&s@av)", &name, &arguments);
  // `name` points into the frame, so the frame is released only after DecodeMessage has used it.
  CefRefPtr<CefProcessMessage> message = DecodeMessage(name, arguments);
  g_variant_unref(arguments);
  g_variant_unref(frame);
  return message;
}

bool WriteSyncFrame(int fd, const CefProcessMessage& message) {
  const std::string frame = EncodeFrame(message.GetName().ToString(), EncodeArguments(*message.GetArgumentList()));
  return !frame.empty() && WriteAll(fd, frame.data(), frame.size());
}

CefRefPtr<CefProcessMessage> ReadSyncFrame(int fd) {
  std::uint32_t length = 0;
  // The length is checked before allocating, so no frame can make the reader reserve more than 8
  // MiB (8u << 20 bytes).
  if (!ReadAll(fd, &length, sizeof length) || length > kMaxSyncFrameBytes) return nullptr;
  std::vector<char> data(length);
  if (!ReadAll(fd, data.data(), data.size())) return nullptr;
  return DecodeFramePayload(data.data(), data.size());
}

}  // namespace cef_internal
