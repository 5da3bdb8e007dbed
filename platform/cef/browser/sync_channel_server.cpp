#include "cef/browser/sync_channel_server.h"

#include <gio/gunixfdlist.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "cef/cef_task.h"
#include "cef/sync_channel.h"
#include "win32/crash_handler.h"

namespace cef_internal {

namespace {

struct Channel {
  int fd;
};

// The live channel of each browser. The serving thread closes its end under
// the lock, so a replacing channel never shuts down a number reused since.
std::mutex g_lock;
std::map<int, std::shared_ptr<Channel>> g_channels;

void Serve(CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client, std::shared_ptr<Channel> channel) {
  while (CefRefPtr<CefProcessMessage> call = ReadSyncFrame(channel->fd)) {
    CefRefPtr<CefProcessMessage> answer;
    try {
      answer = client->OnSyncProcessMessageReceived(browser, call);
    } catch (...) {
      win32::EndOnEscapedException("the top of a synchronous channel's thread");
    }
    if (!answer) answer = CefProcessMessage::Create(kSyncNoAnswer);
    if (!WriteSyncFrame(channel->fd, *answer)) break;
  }
  std::lock_guard lock(g_lock);
  auto it = g_channels.find(browser->GetIdentifier());
  if (it != g_channels.end() && it->second == channel) g_channels.erase(it);
  close(channel->fd);
}

}  // namespace

int TakeChannelEnd(WebKitUserMessage* message) {
  CEF_REQUIRE_UI_THREAD();
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!fds || g_unix_fd_list_get_length(fds) != 1) return -1;
  return g_unix_fd_list_get(fds, 0, nullptr);  // a duplicate of our own
}

bool ServeSyncChannel(CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client, WebKitUserMessage* message) {
  CEF_REQUIRE_UI_THREAD();
  if (!browser || !client) return false;
  const int fd = TakeChannelEnd(message);
  if (fd < 0) return false;
  auto channel = std::make_shared<Channel>(Channel{fd});
  {
    std::lock_guard lock(g_lock);
    std::shared_ptr<Channel>& slot = g_channels[browser->GetIdentifier()];
    // The page's web process made a new channel (a new process, or its old
    // end went): the old thread's read ends and it goes.
    if (slot) shutdown(slot->fd, SHUT_RDWR);
    slot = channel;
  }
  std::thread(Serve, std::move(browser), std::move(client), std::move(channel)).detach();
  return true;
}

}  // namespace cef_internal
