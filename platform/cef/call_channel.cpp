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
  if (!source_) return;
  int events = 0;
  if (reading_) events |= G_IO_IN;
  if (outDone_ < out_.size()) events |= G_IO_OUT;
  g_source_modify_unix_fd(source_, tag_, GIOCondition(events));
}

void CallChannel::ReadAvailable() {
  std::shared_ptr<bool> alive = alive_;
  for (;;) {
    const std::size_t had = in_.size();
    in_.resize(had + kReadChunk);
    const ssize_t n = read(fd_, in_.data() + had, kReadChunk);
    in_.resize(had + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) return Close();  // the peer went
    // Every whole frame read so far, in order; a frame that is no message
    // ends the channel (its peer no longer keeps to the frames).
    std::size_t at = 0;
    while (in_.size() - at >= sizeof(std::uint32_t)) {
      std::uint32_t length = 0;
      std::memcpy(&length, in_.data() + at, sizeof length);
      if (length > kMaxSyncFrameBytes) return Close();
      if (in_.size() - at - sizeof length < length) break;
      CefRefPtr<CefProcessMessage> message = DecodeFramePayload(in_.data() + at + sizeof length, length);
      if (!message) return Close();
      at += sizeof length + length;
      ++delivered_;
      deliver_(std::move(message));
      // The receiver may have closed the channel, or destroyed it.
      if (!*alive || fd_ < 0) return;
    }
    in_.erase(0, at);
    if (static_cast<std::size_t>(n) < kReadChunk) return;
  }
}

gboolean CallChannel::Dispatch(GSource* source, GSourceFunc, gpointer) {
  CallChannel* self = reinterpret_cast<Source*>(source)->channel;
  RequireThread(self->thread_);
  std::shared_ptr<bool> alive = self->alive_;
  const GIOCondition ready = g_source_query_unix_fd(source, self->tag_);
  if (ready & G_IO_OUT) self->Flush();
  if (!*alive || self->fd_ < 0) return G_SOURCE_CONTINUE;
  if (self->reading_ && (ready & (G_IO_IN | G_IO_HUP | G_IO_ERR))) {
    self->ReadAvailable();
  } else if (ready & (G_IO_HUP | G_IO_ERR)) {
    // The peer went before this side read anything of it.
    self->Close();
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace cef_internal
