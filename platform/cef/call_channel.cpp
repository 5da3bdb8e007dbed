#include "cef/call_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "cef/process_message_codec.h"

namespace cef_internal {

struct CallChannel::Source {
  GSource source;
  CallChannel* channel;
};

namespace {

// A channel lives on the thread whose loop reads it, in every build.
void RequireThread(GThread* owner) {
  if (g_thread_self() != owner) g_error("a call channel used off its own thread");
}

constexpr std::size_t kReadChunk = 64 * 1024;

bool KnownKind(unsigned char kind) {
  return kind == static_cast<unsigned char>(FrameKind::kMessage) ||
         kind == static_cast<unsigned char>(FrameKind::kCall) || kind == static_cast<unsigned char>(FrameKind::kAnswer);
}

std::atomic<std::uint64_t> g_serials{0};

}  // namespace

std::string EncodeFrame(FrameKind kind, const std::string& name, GVariant* arguments) {
  GVariant* frame = g_variant_ref_sink(g_variant_new("(ys@av)", static_cast<guchar>(kind), name.c_str(), arguments));
  const std::size_t size = g_variant_get_size(frame);
  std::string bytes;
  if (size <= kMaxFrameBytes) {
    const auto length = static_cast<std::uint32_t>(size);
    bytes.resize(sizeof length + size);
    std::memcpy(bytes.data(), &length, sizeof length);
    std::memcpy(bytes.data() + sizeof length, g_variant_get_data(frame), size);
  }
  g_variant_unref(frame);
  return bytes;
}

std::string EncodeFrame(FrameKind kind, const CefProcessMessage& message) {
  return EncodeFrame(kind, message.GetName().ToString(), EncodeArguments(*message.GetArgumentList()));
}

CefRefPtr<CefProcessMessage> DecodeFramePayload(const char* data, std::size_t size, FrameKind* kind) {
  GBytes* bytes = g_bytes_new(data, size);
  // Untrusted bytes: GVariant reads a frame that is not in normal form as
  // its type's default value instead of trusting its offsets.
  GVariant* frame = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(kFrameType), bytes, FALSE));
  g_bytes_unref(bytes);
  guchar read = 0;
  const gchar* name = nullptr;
  GVariant* arguments = nullptr;
  g_variant_get(frame, "(y&s@av)", &read, &name, &arguments);
  CefRefPtr<CefProcessMessage> message = KnownKind(read) ? DecodeMessage(name, arguments) : nullptr;
  g_variant_unref(arguments);
  g_variant_unref(frame);
  if (message) *kind = static_cast<FrameKind>(read);
  return message;
}

CallChannel::CallChannel(int fd, GMainContext* context, Deliver deliver, Deliver serve)
    : fd_(fd),
      serial_(++g_serials),
      deliver_(std::move(deliver)),
      serve_(std::move(serve)),
      alive_(std::make_shared<bool>(true)),
      thread_(g_thread_self()) {
  static GSourceFuncs funcs = {nullptr, nullptr, &CallChannel::Dispatch, nullptr, nullptr, nullptr};
  source_ = g_source_new(&funcs, sizeof(Source));
  reinterpret_cast<Source*>(source_)->channel = this;
  g_source_set_name(source_, "call channel");
  // GLib takes a source that may not recurse out of its context's poll set
  // for each dispatch and puts it back after: two wake-ups of the context
  // (an eventfd write each, and one more loop round) for every message. The
  // channel keeps its deliveries from nesting itself (DeliverPending).
  g_source_set_can_recurse(source_, TRUE);
  g_source_attach(source_, context);
  if (fd_ < 0) return;
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  tag_ = g_source_add_unix_fd(source_, fd_, GIOCondition(0));
  UpdateEvents();
}

CallChannel::~CallChannel() {
  *alive_ = false;
  Close();
}

void CallChannel::Close() {
  RequireThread(thread_);
  CloseSocket();
  pending_.clear();
  if (source_) {
    g_source_destroy(source_);
    g_source_unref(source_);
    source_ = nullptr;
  }
}

void CallChannel::CloseSocket() {
  if (source_ && tag_) g_source_remove_unix_fd(source_, tag_);
  tag_ = nullptr;
  events_ = 0;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  out_.clear();
  outDone_ = 0;
  in_.clear();
}

bool CallChannel::Send(std::string frame) {
  RequireThread(thread_);
  if (fd_ < 0 || frame.empty()) return false;
  if (frame.size() > kMaxQueuedBytes - (out_.size() - outDone_)) {
    CloseSocket();
    return false;
  }
  if (out_.size() == outDone_) {
    out_ = std::move(frame);
    outDone_ = 0;
  } else {
    // What was written goes before the queue holds more than its cap.
    if (out_.size() + frame.size() > kMaxQueuedBytes) {
      out_.erase(0, outDone_);
      outDone_ = 0;
    }
    out_.append(frame);
  }
  Flush();
  // Queued: what the socket did not take yet goes when it takes more; a peer
  // that went loses it, as a page that went loses what was sent to it.
  return true;
}

bool CallChannel::Answer(std::string frame) {
  RequireThread(thread_);
  serving_ = false;
  return Send(std::move(frame));
}

CefRefPtr<CefProcessMessage> CallChannel::Call(const CefProcessMessage& message) {
  RequireThread(thread_);
  if (calling_ || !Send(EncodeFrame(FrameKind::kCall, message))) return nullptr;
  calling_ = true;
  while (fd_ >= 0 && !answer_) {
    pollfd wait{fd_, POLLIN, 0};
    if (outDone_ < out_.size()) wait.events |= POLLOUT;
    if (poll(&wait, 1, -1) < 0) {
      if (errno == EINTR) continue;
      CloseSocket();
      break;
    }
    if (wait.revents & POLLOUT) Flush();
    if (fd_ >= 0 && (wait.revents & (POLLIN | POLLHUP | POLLERR))) ReadAvailable();
  }
  calling_ = false;
  CefRefPtr<CefProcessMessage> answer = std::move(answer_);
  answer_ = nullptr;
  // What came meanwhile goes to its receiver from the loop, in order.
  if (!pending_.empty() && source_) g_source_set_ready_time(source_, 0);
  return answer;
}

void CallChannel::Flush() {
  while (fd_ >= 0 && outDone_ < out_.size()) {
    // MSG_NOSIGNAL: a peer that went is a closed channel, not the end of the process.
    const ssize_t n = send(fd_, out_.data() + outDone_, out_.size() - outDone_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) return CloseSocket();
    outDone_ += static_cast<std::size_t>(n);
  }
  if (outDone_ == out_.size()) {
    out_.clear();
    outDone_ = 0;
  }
  UpdateEvents();
}

void CallChannel::UpdateEvents() {
  if (!source_ || !tag_) return;
  int events = G_IO_IN;
  if (outDone_ < out_.size()) events |= G_IO_OUT;
  // Each change wakes the context (an eventfd write and a loop round): a
  // frame the socket takes at once changes nothing.
  if (events == events_) return;
  events_ = events;
  g_source_modify_unix_fd(source_, tag_, GIOCondition(events));
}

bool CallChannel::TakeFrame(const char* bytes, std::size_t size) {
  FrameKind kind = FrameKind::kMessage;
  CefRefPtr<CefProcessMessage> message = DecodeFramePayload(bytes, size, &kind);
  if (!message) return false;
  switch (kind) {
    case FrameKind::kMessage:
      pending_.push_back(std::move(message));
      return true;
    case FrameKind::kCall:
      if (!serve_ || serving_) return false;
      serving_ = true;
      serve_(std::move(message));
      return true;
    case FrameKind::kAnswer:
      // Only the call under way has an answer, and only one.
      if (!calling_ || answer_) return false;
      answer_ = std::move(message);
      return true;
  }
  return false;
}

void CallChannel::ReadAvailable() {
  std::shared_ptr<bool> alive = alive_;
  // Read into a block kept for the channel, not into the end of `in_`: that
  // would clear 64 KiB (a resize) for every message of a few dozen bytes.
  if (!chunk_) chunk_ = std::make_unique_for_overwrite<char[]>(kReadChunk);
  for (;;) {
    const ssize_t n = read(fd_, chunk_.get(), kReadChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) return CloseSocket();  // the peer went
    // The bytes to take frames from: these, after what an earlier read left
    // of a frame.
    const bool joined = !in_.empty();
    if (joined) in_.append(chunk_.get(), static_cast<std::size_t>(n));
    const char* bytes = joined ? in_.data() : chunk_.get();
    const std::size_t size = joined ? in_.size() : static_cast<std::size_t>(n);
    // Every whole frame read so far, in order; a frame that is no message
    // or out of place ends the channel (its peer no longer keeps to the
    // frames): the whole frames before it are still delivered.
    std::size_t at = 0;
    while (size - at >= sizeof(std::uint32_t)) {
      std::uint32_t length = 0;
      std::memcpy(&length, bytes + at, sizeof length);
      if (length > kMaxFrameBytes) return CloseSocket();
      if (size - at - sizeof length < length) break;
      if (!TakeFrame(bytes + at + sizeof length, length)) return CloseSocket();
      // Whoever served a call may have ended the channel.
      if (!*alive || fd_ < 0) return;
      at += sizeof length + length;
    }
    // What is left of a frame waits for the next read.
    if (joined) {
      in_.erase(0, at);
    } else {
      in_.assign(bytes + at, size - at);
    }
    if (static_cast<std::size_t>(n) < kReadChunk) return;
  }
}

void CallChannel::DeliverPending() {
  // A loop run from inside a delivery (a modal wait) reads on, but the
  // messages wait for the delivery under way to return: they keep their
  // order and a delivery never runs inside another. Calls are served still.
  if (dispatching_) return;
  std::shared_ptr<bool> alive = alive_;
  dispatching_ = true;
  while (!pending_.empty()) {
    CefRefPtr<CefProcessMessage> message = std::move(pending_.front());
    pending_.pop_front();
    ++delivered_;
    deliver_(std::move(message));
    // The receiver may have destroyed the channel (or closed it, which
    // drops what is left).
    if (!*alive) return;
  }
  dispatching_ = false;
}

void CallChannel::Drain() {
  RequireThread(thread_);
  std::shared_ptr<bool> alive = alive_;
  if (fd_ >= 0) ReadAvailable();
  if (*alive) DeliverPending();
}

gboolean CallChannel::Dispatch(GSource* source, GSourceFunc, gpointer) {
  CallChannel* self = reinterpret_cast<Source*>(source)->channel;
  RequireThread(self->thread_);
  std::shared_ptr<bool> alive = self->alive_;
  g_source_set_ready_time(source, -1);
  const GIOCondition ready = self->tag_ ? g_source_query_unix_fd(source, self->tag_) : GIOCondition(0);
  if (ready & G_IO_OUT) self->Flush();
  if (self->fd_ >= 0 && (ready & (G_IO_IN | G_IO_HUP | G_IO_ERR))) self->ReadAvailable();
  if (*alive) self->DeliverPending();
  return G_SOURCE_CONTINUE;
}

}  // namespace cef_internal
