// One end of a page's call channel over a real socket pair, read by its
// source on a main context of the test's own: messages come in order and
// whole under a burst and past a socket buffer; a call blocks until its
// answer while what came meanwhile follows in order; calls are served even
// while a delivery runs a loop of its own; and what a web process could write
// wrongly (a length past the limit, bytes that are no message, a frame out of
// place, a frame cut by its peer going) closes the channel after the whole
// frames before it, without harm; a closed channel takes nothing more.
#include "cef/call_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cef/process_message_codec.h"
#include "platform/cef/frame_reader.h"

namespace {

using cef_internal::CallChannel;
using cef_internal::FrameKind;

CefRefPtr<CefProcessMessage> Message(const char* name, int number, const std::string& text = "") {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  message->GetArgumentList()->SetInt(0, number);
  message->GetArgumentList()->SetString(1, text);
  return message;
}

std::string Frame(const char* name, int number, const std::string& text = "", FrameKind kind = FrameKind::kMessage) {
  return cef_internal::EncodeFrame(kind, *Message(name, number, text));
}

class CallChannelTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    channel_ = std::make_unique<CallChannel>(
        fds_[0], context_,
        [this](CefRefPtr<CefProcessMessage> message) {
          received_.push_back(message);
          if (onDeliver_) onDeliver_();
        },
        [this](CefRefPtr<CefProcessMessage> call) {
          served_.push_back(call);
          if (onServe_) onServe_(call);
        });
    fds_[0] = -1;  // the channel's now
  }
  void TearDown() override {
    channel_.reset();
    if (fds_[1] >= 0) close(fds_[1]);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  // Runs the test's context until `done` or 60 s (only a failed wait gets
  // there, on a busy machine too); false on time-out.
  bool RunUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      g_main_context_iteration(context_, FALSE);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
  }
  void Settle() {
    for (int i = 0; i < 50; ++i) {
      g_main_context_iteration(context_, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void WritePeer(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  int fds_[2] = {-1, -1};
  GMainContext* context_ = nullptr;
  std::unique_ptr<CallChannel> channel_;
  std::vector<CefRefPtr<CefProcessMessage>> received_;
  std::function<void()> onDeliver_;
  std::vector<CefRefPtr<CefProcessMessage>> served_;
  std::function<void(CefRefPtr<CefProcessMessage>)> onServe_;
};

TEST_F(CallChannelTest, ABurstFromThePeerArrivesWholeAndInOrder) {
  constexpr int kCount = 20000;
  // Written by a thread of its own while the channel reads, in pieces that
  // cut frames anywhere; one message larger than a socket buffer among them.
  std::thread writer([this] {
    std::string all;
    for (int i = 0; i < kCount; ++i) all += Frame("burst", i, i == 500 ? std::string(300000, 'x') : "t");
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t piece = std::min<std::size_t>(all.size() - at, 1 + (at * 7919) % 5000);
      ASSERT_EQ(write(fds_[1], all.data() + at, piece), ssize_t(piece));
      at += piece;
    }
  });
  const bool all = RunUntil([&] { return received_.size() >= kCount; });
  writer.join();
  ASSERT_TRUE(all) << received_.size();
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(received_[i]->GetName().ToString(), "burst");
    ASSERT_EQ(received_[i]->GetArgumentList()->GetInt(0), i);
  }
  EXPECT_EQ(received_[500]->GetArgumentList()->GetString(1).ToString().size(), 300000u);
  EXPECT_EQ(channel_->Delivered(), std::size_t(kCount));
}

// A channel about to be replaced takes what its peer wrote before, at once
// and in order, without its loop running; a peer that closed its end after
// writing (as a web process does when it opens the next channel) loses
// nothing, and a frame cut by that close is not delivered.
TEST_F(CallChannelTest, DrainDeliversWhatThePeerWroteBeforeWithoutTheLoop) {
  WritePeer(Frame("focus", 1) + Frame("focus", 2));
  const std::string cut = Frame("focus", 3);
  WritePeer(cut.substr(0, cut.size() / 2));
  close(fds_[1]);
  fds_[1] = -1;
  channel_->Drain();
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[0]->GetArgumentList()->GetInt(0), 1);
  EXPECT_EQ(received_[1]->GetArgumentList()->GetInt(0), 2);
  // Nothing is delivered twice, and the peer's end is read as it is.
  channel_->Drain();
  EXPECT_EQ(received_.size(), 2u);
  EXPECT_FALSE(channel_->Open());
}

// Sends more than the socket takes at once: the rest goes as the peer reads,
// in order, without blocking the sender's thread.
TEST_F(CallChannelTest, SentFramesReachThePeerInOrderWithoutBlocking) {
  constexpr int kCount = 3000;
  const std::string text(1000, 'y');
  for (int i = 0; i < kCount; ++i) ASSERT_TRUE(channel_->Send(Frame("out", i, text)));
  // The reader thread fills `got` while this thread runs the channel's
  // loop and looks at its size; the lock is between them until the join.
  std::mutex gotLock;
  std::vector<int> got;
  std::thread reader([&] {
    for (int i = 0; i < kCount; ++i) {
      CefRefPtr<CefProcessMessage> message = cef_test::ReadFrame(fds_[1]);
      if (!message) return;
      const std::lock_guard<std::mutex> hold(gotLock);
      got.push_back(message->GetArgumentList()->GetInt(0));
    }
  });
  const bool done = RunUntil([&] {
    const std::lock_guard<std::mutex> hold(gotLock);
    return got.size() == kCount;
  });
  if (!done) shutdown(fds_[1], SHUT_RDWR);
  reader.join();
  ASSERT_TRUE(done) << got.size();
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(got[i], i);
}

TEST_F(CallChannelTest, WhatIsNoFrameClosesTheChannelAfterTheWholeFramesBeforeIt) {
  const std::uint32_t tooLong = cef_internal::kMaxFrameBytes + 1;
  const std::string tooLongBytes(reinterpret_cast<const char*>(&tooLong), sizeof tooLong);
  const struct {
    const char* name;
    std::string bytes;
    bool peerCloses;
  } cases[] = {
      {"a length past the limit", tooLongBytes + "abc", false},
      {"bytes that are no message", std::string("\x09\x00\x00\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff", 13), false},
      {"a frame of no known kind", Frame("kind", 1, "", FrameKind{'x'}), false},
      {"an answer while no call is under way", Frame("answer", 1, "", FrameKind::kAnswer), false},
      {"a call before the last one was answered",
       Frame("call", 1, "", FrameKind::kCall) + Frame("call", 2, "", FrameKind::kCall), false},
      {"a frame cut by the peer going",
       std::string("\x64\x00\x00\x00"
                   "abc",
                   7),
       true},
      {"the peer going between frames", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    received_.clear();
    SetUp();
    WritePeer(Frame("before", 1) + c.bytes + Frame("after", 2));
    if (c.peerCloses) {
      shutdown(fds_[1], SHUT_WR);
    }
    ASSERT_TRUE(RunUntil([&] { return !channel_->Open(); }));
    ASSERT_EQ(received_.size(), c.peerCloses && c.bytes.empty() ? 2u : 1u);
    EXPECT_EQ(received_[0]->GetName().ToString(), "before");
    // Closed: nothing more is taken.
    EXPECT_FALSE(channel_->Send(Frame("x", 3)));
  }
}

// A peer that never reads: what waits for it is held up to the cap, and the
// frame that would pass it closes the channel instead of growing the queue.
TEST_F(CallChannelTest, APeerThatNeverReadsClosesTheChannelAtTheQueueCap) {
  const std::string frame = Frame("out", 1, std::string(1 << 20, 'q'));
  std::size_t sent = 0;
  while (channel_->Send(frame)) {
    sent += frame.size();
    ASSERT_LE(sent, 2 * cef_internal::kMaxQueuedBytes) << "the queue grows without end";
  }
  EXPECT_FALSE(channel_->Open());
  // What the socket itself took comes on top of the queue's cap.
  EXPECT_GE(sent + frame.size(), cef_internal::kMaxQueuedBytes);
  EXPECT_FALSE(channel_->Send(Frame("x", 1)));
  // The peer reads what was written before the end, then the end.
  std::size_t read = 0;
  char block[65536];
  for (ssize_t n; (n = ::read(fds_[1], block, sizeof block)) > 0;) read += static_cast<std::size_t>(n);
  EXPECT_LT(read, sent);
}

TEST_F(CallChannelTest, APeerThatWentBeforeWritingClosesTheChannel) {
  close(fds_[1]);
  fds_[1] = -1;
  ASSERT_TRUE(RunUntil([&] { return !channel_->Open(); }));
  EXPECT_FALSE(channel_->Send(Frame("x", 1)));
  EXPECT_TRUE(received_.empty());
}

// A delivery that runs the loop itself (a modal wait) gets no delivery of
// the channel inside it: the next message waits until it returns, and the
// nested loop does not keep finding the socket ready meanwhile. A call that
// comes meanwhile is served at once (a page may wait on it).
TEST_F(CallChannelTest, ALoopRunInsideADeliveryDeliversNothingUntilItReturns) {
  std::vector<std::string> nestedSaw;
  std::size_t nestedServed = 0;
  bool nestedIdle = false;
  onDeliver_ = [&] {
    if (received_.size() != 1) return;
    WritePeer(Frame("two", 2) + Frame("call", 3, "", FrameKind::kCall));
    for (int i = 0; i < 20; ++i) {
      g_main_context_iteration(context_, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const auto& message : received_) nestedSaw.push_back(message->GetName().ToString());
    nestedServed = served_.size();
    // The socket still holds "two", and the loop finds nothing to do.
    nestedIdle = !g_main_context_iteration(context_, FALSE);
  };
  WritePeer(Frame("one", 1));
  ASSERT_TRUE(RunUntil([&] { return received_.size() == 2; }));
  EXPECT_EQ(nestedSaw, std::vector<std::string>{"one"});
  EXPECT_EQ(nestedServed, 1u);
  EXPECT_TRUE(nestedIdle);
  EXPECT_EQ(received_[1]->GetName().ToString(), "two");
  // Watched again afterwards: a later message comes as before.
  onDeliver_ = nullptr;
  WritePeer(Frame("three", 3));
  ASSERT_TRUE(RunUntil([&] { return received_.size() == 3; }));
  EXPECT_EQ(received_[2]->GetName().ToString(), "three");
}

// The channel sends from inside its own delivery (an answer to what came)
// and still reads what comes next.
TEST_F(CallChannelTest, AnAnswerSentFromADeliveryGoesAndReadingGoesOn) {
  onDeliver_ = [&] { EXPECT_TRUE(channel_->Send(Frame("answer", static_cast<int>(received_.size())))); };
  WritePeer(Frame("one", 1));
  ASSERT_TRUE(RunUntil([&] { return received_.size() == 1; }));
  WritePeer(Frame("two", 2));
  ASSERT_TRUE(RunUntil([&] { return received_.size() == 2; }));
  std::string got;
  const std::string want = Frame("answer", 1) + Frame("answer", 2);
  ASSERT_TRUE(RunUntil([&] {
    char buffer[4096];
    const ssize_t n = recv(fds_[1], buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    return got.size() >= want.size();
  }));
  EXPECT_EQ(got, want);
}

TEST_F(CallChannelTest, AReceiverMayEndTheChannelWhileItDelivers) {
  onDeliver_ = [this] { channel_.reset(); };
  WritePeer(Frame("one", 1) + Frame("two", 2));
  ASSERT_TRUE(RunUntil([&] { return !channel_; }));
  Settle();
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0]->GetName().ToString(), "one");
}

// A call blocks its thread until the answer comes, past a socket buffer
// each way; what the peer wrote before the answer is delivered afterwards,
// from the loop, in order and before what comes later.
TEST_F(CallChannelTest, ACallWaitsForItsAnswerAndWhatCameMeanwhileFollowsInOrder) {
  const std::string big(300000, 'b');
  std::thread peer([&] {
    FrameKind kind = FrameKind::kMessage;
    CefRefPtr<CefProcessMessage> call = cef_test::ReadFrame(fds_[1], &kind);
    ASSERT_TRUE(call);
    EXPECT_EQ(kind, FrameKind::kCall);
    EXPECT_EQ(call->GetArgumentList()->GetString(1).ToString(), big);
    WritePeer(Frame("meanwhile", 1) + Frame("meanwhile", 2, big) +
              Frame("answer", call->GetArgumentList()->GetInt(0) + 1, big, FrameKind::kAnswer) + Frame("later", 3));
  });
  CefRefPtr<CefProcessMessage> answer = channel_->Call(*Message("call", 41, big));
  peer.join();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->GetName().ToString(), "answer");
  EXPECT_EQ(answer->GetArgumentList()->GetInt(0), 42);
  EXPECT_EQ(answer->GetArgumentList()->GetString(1).ToString(), big);
  EXPECT_TRUE(received_.empty());
  ASSERT_TRUE(RunUntil([&] { return received_.size() == 3; }));
  EXPECT_EQ(received_[0]->GetArgumentList()->GetInt(0), 1);
  EXPECT_EQ(received_[1]->GetArgumentList()->GetString(1).ToString(), big);
  EXPECT_EQ(received_[2]->GetName().ToString(), "later");
  EXPECT_TRUE(channel_->Open());
}

// A peer that goes, or calls an end that serves no calls (the page's),
// ends the call with no answer instead of leaving the page's thread waiting;
// an answer beyond the one the call had closes the channel after the call.
TEST_F(CallChannelTest, ACallWhosePeerGoesOrMisbehavesEndsWithTheChannel) {
  const struct {
    const char* name;
    std::string reply;  // written after reading the call; empty: the peer closes its end
    bool serves;        // whether this end serves calls
    bool answered;
  } cases[] = {
      {"the peer going", "", true, false},
      {"a call to an end that serves none", Frame("call", 1, "", FrameKind::kCall), false, false},
      {"a second answer", Frame("answer", 1, "", FrameKind::kAnswer) + Frame("answer", 2, "", FrameKind::kAnswer), true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    CallChannel channel(
        fds[0], context_, [](CefRefPtr<CefProcessMessage>) {},
        c.serves ? CallChannel::Deliver([](CefRefPtr<CefProcessMessage>) {}) : nullptr);
    std::thread peer([&] {
      EXPECT_TRUE(cef_test::ReadFrame(fds[1]));
      if (c.reply.empty()) {
        shutdown(fds[1], SHUT_RDWR);
      } else {
        EXPECT_EQ(write(fds[1], c.reply.data(), c.reply.size()), ssize_t(c.reply.size()));
      }
    });
    CefRefPtr<CefProcessMessage> answer = channel.Call(*Message("call", 1));
    peer.join();
    EXPECT_EQ(answer != nullptr, c.answered);
    ASSERT_TRUE(RunUntil([&] { return !channel.Open(); }));
    close(fds[1]);
  }
}

}  // namespace
