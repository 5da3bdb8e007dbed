// The frames of the pages' synchronous channels over a real socket pair:
// messages come through whole, and what a web process could write wrongly
// (a length past the limit, bytes that are no message, a peer that went) is
// refused instead of read.
#include "cef/sync_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include "cef/cef_dictionary_value.h"

namespace {

using cef_internal::ReadSyncFrame;
using cef_internal::WriteSyncFrame;

class SyncChannelTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0); }
  void TearDown() override {
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  void WriteRaw(const void* data, std::size_t size) { ASSERT_EQ(write(fds_[0], data, size), ssize_t(size)); }

  int fds_[2] = {-1, -1};
};

TEST_F(SyncChannelTest, AMessageComesThroughWhole) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("msg_from_render_isign_sync");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(0, "sign");
  args->SetString(1, "转账 " + std::string(200000, 'x'));  // more than a socket buffer
  args->SetInt(2, 7);
  CefRefPtr<CefDictionaryValue> members = CefDictionaryValue::Create();
  members->SetBool("flag", true);
  args->SetDictionary(3, members);
  std::thread writer([&] { EXPECT_TRUE(WriteSyncFrame(fds_[0], *message)); });
  CefRefPtr<CefProcessMessage> read = ReadSyncFrame(fds_[1]);
  writer.join();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetName().ToString(), "msg_from_render_isign_sync");
  EXPECT_EQ(read->GetArgumentList()->GetString(1).ToString(), args->GetString(1).ToString());
  EXPECT_EQ(read->GetArgumentList()->GetInt(2), 7);
  EXPECT_TRUE(read->GetArgumentList()->GetDictionary(3)->GetBool("flag"));
}

TEST_F(SyncChannelTest, WhatIsNoMessageIsRefused) {
  const std::uint32_t tooLong = cef_internal::kMaxSyncFrameBytes + 1;
  WriteRaw(&tooLong, sizeof tooLong);
  EXPECT_FALSE(ReadSyncFrame(fds_[1]));

  // Bytes that are not a (name, arguments) pair read as nothing, not as a
  // half-read message.
  const char garbage[] = "\x09\x00\x00\x00" "\xff\xff\xff\xff\xff\xff\xff\xff\xff";
  WriteRaw(garbage, 13);
  EXPECT_FALSE(ReadSyncFrame(fds_[1]));

  // A peer that went in the middle of a frame.
  const std::uint32_t length = 100;
  WriteRaw(&length, sizeof length);
  WriteRaw("abc", 3);
  close(fds_[0]);
  fds_[0] = -1;
  EXPECT_FALSE(ReadSyncFrame(fds_[1]));
  // Writing to a peer that went fails instead of ending the process.
  EXPECT_FALSE(WriteSyncFrame(fds_[1], *CefProcessMessage::Create("x")));
}

}  // namespace
