#pragma once
// The asynchronous road of a page's process messages, both ways, beside
// WebKit's user messages: a stream socket pair per page, made by the web
// process when the page is set up; its one end travels to the browser side
// once as a user message with a file-descriptor list (the synchronous
// channel's way, cef/sync_channel.h), with its frames. Each side reads its end
// with a source of its main loop (TID_UI, TID_RENDERER), so a message costs
// one write and one wake-up of the reader's loop, and the message carries no
// browser: the browser side knows the page by the channel it came on.
//
// Order: until a channel is in use, both sides send user messages. The
// browser side, having taken the end, sends kCallChannelOpen as a user
// message, then writes on the channel; the web process reads the channel only
// once that user message arrived (so after every user message sent before
// it), then does the same the other way. A channel that breaks (its peer went,
// a frame that is no message) is closed, and its side sends user messages
// again.
#include <glib.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "cef/cef_process_message.h"

namespace cef_internal {

// The user message that hands the browser side a page's channel end.
inline constexpr char kCallChannelMessage[] = "cef-call-channel";
// The user message after which its sender writes on the channel.
inline constexpr char kCallChannelOpen[] = "cef-call-channel-open";
// Both messages' parameters: the channel's token.
inline constexpr char kCallChannelTokenType[] = "t";

// One end of a channel, on the thread that made it (its main loop's).
class CallChannel {
 public:
  using Deliver = std::function<void(CefRefPtr<CefProcessMessage>)>;

  // Takes `fd` (made non-blocking here) and watches it from `context`;
  // `deliver` gets each message read, once reading started. It may destroy
  // the channel. `token` names the channel in both open messages, so a side
  // never starts on a message meant for an older channel of the page.
  CallChannel(int fd, guint64 token, GMainContext* context, Deliver deliver);
  ~CallChannel();
  CallChannel(const CallChannel&) = delete;
  CallChannel& operator=(const CallChannel&) = delete;

  // From now on, what the peer writes is read and delivered.
  void StartReading();
  // Queues a frame (sync_channel.h's EncodeFrame) and writes what the socket
  // takes now; the rest when it takes more. False when the channel is closed
  // (nothing was queued: the caller sends it another way).
  bool Send(std::string frame);
  bool Open() const { return fd_ >= 0; }
  bool Reading() const { return reading_; }
  guint64 Token() const { return token_; }
  // Messages delivered so far.
  std::size_t Delivered() const { return delivered_; }
  // Ends the channel; the peer reads its end.
  void Close();

 private:
  struct Source;
  static gboolean Dispatch(GSource* source, GSourceFunc, gpointer);
  void Flush();
  void ReadAvailable();
  void UpdateEvents();
  // A main loop run from inside a delivery (a modal wait) stops watching the
  // socket until the delivery returns, then watches it again.
  void Suspend();
  void Resume();

  int fd_;
  guint64 token_;
  std::size_t delivered_ = 0;
  GSource* source_ = nullptr;
  gpointer tag_ = nullptr;  // null while suspended or closed
  int events_ = 0;          // what the source watches for now
  bool dispatching_ = false;
  Deliver deliver_;
  bool reading_ = false;
  std::string out_;          // queued bytes not yet written
  std::size_t outDone_ = 0;  // of out_, written
  std::string in_;           // bytes read, not yet a whole frame
  std::unique_ptr<char[]> chunk_;  // what one read takes, made at the first
  std::shared_ptr<bool> alive_;
  GThread* thread_;
};

}  // namespace cef_internal
