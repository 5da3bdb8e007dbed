#pragma once
// The one road of a page's process messages, both ways, asynchronous and
// synchronous: a stream socket pair per page, made by the web process when
// the page is set up (before any of its scripts runs). Its one end travels to
// the browser side once, in a WebKit user message with a file-descriptor list
// (kCallChannelMessage); nothing else of the page goes as a user message.
// Each side reads its end with a source of its main loop (TID_UI,
// TID_RENDERER), so a message costs one write and one wake-up of the reader's
// loop, and a frame names no browser: the browser side knows the page by the
// channel it came on.
//
// A frame: the payload's length (4 bytes, this machine's order), then the
// payload, a GVariant of type kFrameType: the frame's kind, the message's
// name and its arguments as the process-message codec writes them. A call
// (FrameKind::kCall, web process to browser side) blocks the page's thread
// until its answer (FrameKind::kAnswer) comes back on the same socket; the
// messages that arrive meanwhile are delivered, in order, after it returned.
// The web process's main thread makes one call at a time, so an answer needs
// no number.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "cef/cef_process_message.h"

namespace cef_internal {

// The user message that hands the browser side a page's channel end.
inline constexpr char kCallChannelMessage[] = "cef-call-channel";
inline constexpr char kFrameType[] = "(ysav)";
// Larger frames are refused: nothing a page sends that way needs more.
inline constexpr std::size_t kMaxFrameBytes = 8u << 20;
// What may wait in a channel for its peer to read: a peer that stops
// reading would otherwise make the sender hold all it is sent. Past this the
// channel closes, as it does on a frame that is no message.
inline constexpr std::size_t kMaxQueuedBytes = 64u << 20;
// The answer's name when the browser side has none for a call.
inline constexpr char kNoAnswer[] = "cef-sync-no-answer";

enum class FrameKind : unsigned char { kMessage = 'm', kCall = 'c', kAnswer = 'a' };

// The frame of a message named `name` with `arguments` (of type "av", as
// EncodeArguments makes them; a floating one is taken); empty when the
// message is too large.
std::string EncodeFrame(FrameKind kind, const std::string& name, GVariant* arguments);
std::string EncodeFrame(FrameKind kind, const CefProcessMessage& message);
// The message of a frame's payload (the bytes after its length) and its
// kind; null when they are no message.
CefRefPtr<CefProcessMessage> DecodeFramePayload(const char* data, std::size_t size, FrameKind* kind);

// One end of a channel, on the thread that made it (its main loop's).
class CallChannel {
 public:
  using Deliver = std::function<void(CefRefPtr<CefProcessMessage>)>;

  // Takes `fd` (made non-blocking here) and reads it from `context` at once.
  // `deliver` gets each message; it may destroy the channel. `serve` gets
  // each call the peer makes, at once (also while a delivery runs a loop of
  // its own), and answers it later with Answer. A call without `serve`, or
  // before the last one was answered (the peer waits for each), is a frame
  // out of place.
  CallChannel(int fd, GMainContext* context, Deliver deliver, Deliver serve = nullptr);
  ~CallChannel();
  CallChannel(const CallChannel&) = delete;
  CallChannel& operator=(const CallChannel&) = delete;

  // Queues a frame and writes what the socket takes now; the rest when it
  // takes more. False when the channel is closed (nothing was queued); a
  // frame that would make the queue pass kMaxQueuedBytes closes it.
  bool Send(std::string frame);
  // Sends the answer frame of the call being served.
  bool Answer(std::string frame);
  // Sends `message` as a call and blocks this thread until its answer came;
  // null when the channel closed first. The messages read meanwhile are
  // delivered from the loop afterwards, before any read later.
  CefRefPtr<CefProcessMessage> Call(const CefProcessMessage& message);
  bool Open() const { return fd_ >= 0; }
  // Names this channel among every channel of the process.
  std::uint64_t Serial() const { return serial_; }
  // Messages delivered so far.
  std::size_t Delivered() const { return delivered_; }
  // Ends the channel; the peer reads its end.
  void Close();
  // Reads and delivers, now, every whole frame the socket already holds: a
  // channel about to be replaced by a newer one of the same peer gives up
  // nothing the peer wrote before it opened the newer one.
  void Drain();

 private:
  struct Source;
  static gboolean Dispatch(GSource* source, GSourceFunc, gpointer);
  void Flush();
  // Takes every whole frame the socket holds now: messages into pending_,
  // calls to serve_, the answer of the call under way into answer_. A frame
  // that is no message, or one out of place, closes the channel.
  void ReadAvailable();
  bool TakeFrame(const char* bytes, std::size_t size);
  // Hands pending_ to deliver_ in order, unless a delivery is under way
  // (its own loop keeps reading; the outer delivery goes on with these).
  void DeliverPending();
  void UpdateEvents();
  void CloseSocket();

  int fd_;
  std::uint64_t serial_;
  std::size_t delivered_ = 0;
  GSource* source_ = nullptr;
  gpointer tag_ = nullptr;
  int events_ = 0;  // what the source watches for now
  bool dispatching_ = false;
  bool calling_ = false;
  bool serving_ = false;
  Deliver deliver_;
  Deliver serve_;
  std::deque<CefRefPtr<CefProcessMessage>> pending_;
  CefRefPtr<CefProcessMessage> answer_;
  std::string out_;                // queued bytes not yet written
  std::size_t outDone_ = 0;        // of out_, written
  std::string in_;                 // bytes read, not yet a whole frame
  std::unique_ptr<char[]> chunk_;  // what one read takes, made at the first
  std::shared_ptr<bool> alive_;
  GThread* thread_;
};

}  // namespace cef_internal
