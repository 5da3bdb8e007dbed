#include "cef/call_channel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "cef/sync_channel.h"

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

}  // namespace

CallChannel::CallChannel(int fd, guint64 token, GMainContext* context, Deliver deliver)
    : fd_(fd), token_(token), deliver_(std::move(deliver)), alive_(std::make_shared<bool>(true)), thread_(g_thread_self()) {
  if (fd_ < 0) return;
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  static GSourceFuncs funcs = {nullptr, nullptr, &CallChannel::Dispatch, nullptr, nullptr, nullptr};
  source_ = g_source_new(&funcs, sizeof(Source));
  reinterpret_cast<Source*>(source_)->channel = this;
  g_source_set_name(source_, "call channel");
  // GLib takes a source that may not recurse out of its context's poll set
  // for each dispatch and puts it back after: two wake-ups of the context
  // (an eventfd write each, and one more loop round) for every message. The
  // channel keeps out of its own deliveries itself (Dispatch).
  g_source_set_can_recurse(source_, TRUE);
  tag_ = g_source_add_unix_fd(source_, fd_, GIOCondition(0));
  g_source_attach(source_, context);
}

CallChannel::~CallChannel() {
  *alive_ = false;
  Close();
}

void CallChannel::Close() {
  RequireThread(thread_);
  if (source_) {
    g_source_destroy(source_);
    g_source_unref(source_);
    source_ = nullptr;
    tag_ = nullptr;
    events_ = 0;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  reading_ = false;
  out_.clear();
  outDone_ = 0;
  in_.clear();
}

void CallChannel::StartReading() {
  RequireThread(thread_);
  if (fd_ < 0 || reading_) return;
  reading_ = true;
  UpdateEvents();
}

bool CallChannel::Send(std::string frame) {
  RequireThread(thread_);
  if (fd_ < 0 || frame.empty()) return false;
  if (out_.size() == outDone_) {
    out_ = std::move(frame);
    outDone_ = 0;
  } else {
    out_.append(frame);
  }
  Flush();
  // Queued: what the socket did not take yet goes when it takes more; a peer
  // that went loses it, as it would a user message to a page that went.
  return true;
}

void CallChannel::Flush() {
  while (fd_ >= 0 && outDone_ < out_.size()) {
    // MSG_NOSIGNAL: a peer that went is a closed channel, not the end of the process.
    const ssize_t n = send(fd_, out_.data() + outDone_, out_.size() - outDone_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) return Close();
    outDone_ += static_cast<std::size_t>(n);
  }
  if (outDone_ == out_.size()) {
    out_.clear();
    outDone_ = 0;
  }
  UpdateEvents();
}

void CallChannel::UpdateEvents() {
  if (!source_ || !tag_) return;  // a suspended channel sets them when it resumes
  int events = 0;
  if (reading_) events |= G_IO_IN;
  if (outDone_ < out_.size()) events |= G_IO_OUT;
  // Each change wakes the context (an eventfd write and a loop round): a
  // frame the socket takes at once changes nothing.
  if (events == events_) return;
  events_ = events;
  g_source_modify_unix_fd(source_, tag_, GIOCondition(events));
}

void CallChannel::Suspend() {
  if (!source_ || !tag_) return;
  g_source_remove_unix_fd(source_, tag_);
  tag_ = nullptr;
}

void CallChannel::Resume() {
  if (!source_ || tag_ || fd_ < 0) return;
  events_ = 0;
  tag_ = g_source_add_unix_fd(source_, fd_, GIOCondition(0));
  UpdateEvents();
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
    if (n <= 0) return Close();  // the peer went
    // The bytes to take frames from: these, after what an earlier read left
    // of a frame.
    const bool joined = !in_.empty();
    if (joined) in_.append(chunk_.get(), static_cast<std::size_t>(n));
    const char* bytes = joined ? in_.data() : chunk_.get();
    const std::size_t size = joined ? in_.size() : static_cast<std::size_t>(n);
    // Every whole frame read so far, in order; a frame that is no message
    // ends the channel (its peer no longer keeps to the frames).
    std::size_t at = 0;
    while (size - at >= sizeof(std::uint32_t)) {
      std::uint32_t length = 0;
      std::memcpy(&length, bytes + at, sizeof length);
      if (length > kMaxSyncFrameBytes) return Close();
      if (size - at - sizeof length < length) break;
      CefRefPtr<CefProcessMessage> message = DecodeFramePayload(bytes + at + sizeof length, length);
      if (!message) return Close();
      at += sizeof length + length;
      ++delivered_;
      deliver_(std::move(message));
      // The receiver may have closed the channel, or destroyed it.
      if (!*alive || fd_ < 0) return;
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

gboolean CallChannel::Dispatch(GSource* source, GSourceFunc, gpointer) {
  CallChannel* self = reinterpret_cast<Source*>(source)->channel;
  RequireThread(self->thread_);
  if (self->dispatching_) {
    // A loop run from inside a delivery reached the channel again: it waits,
    // as GLib would have kept it waiting, so that messages keep their order
    // and a delivery never runs inside another.
    self->Suspend();
    return G_SOURCE_CONTINUE;
  }
  std::shared_ptr<bool> alive = self->alive_;
  const GIOCondition ready = self->tag_ ? g_source_query_unix_fd(source, self->tag_) : GIOCondition(0);
  self->dispatching_ = true;
  if (ready & G_IO_OUT) self->Flush();
  if (*alive && self->fd_ >= 0) {
    if (self->reading_ && (ready & (G_IO_IN | G_IO_HUP | G_IO_ERR))) {
      self->ReadAvailable();
    } else if (ready & (G_IO_HUP | G_IO_ERR)) {
      // The peer went before this side read anything of it.
      self->Close();
    }
  }
  if (*alive) {
    self->dispatching_ = false;
    self->Resume();
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace cef_internal
