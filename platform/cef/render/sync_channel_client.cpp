#include "cef/render/sync_channel_client.h"

#include <gio/gunixfdlist.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cef/cef_task.h"
#include "cef/sync_channel.h"

namespace cef_internal {

SyncChannelClient::~SyncChannelClient() {
  for (const auto& [page, fd] : fds_) close(fd);
}

int HandChannelToView(WebKitWebPage* page, const char* name, GVariant* parameters) {
  CEF_REQUIRE_RENDERER_THREAD();
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    return -1;
  }
  GUnixFDList* list = g_unix_fd_list_new();
  const bool added = g_unix_fd_list_append(list, pair[1], nullptr) >= 0;  // appends a duplicate
  close(pair[1]);
  if (!added) {
    g_object_unref(list);
    close(pair[0]);
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    return -1;
  }
  // The browser side serves the end as soon as the message arrives; a call
  // written before then waits in the socket, so the page needs no answer
  // to this message before its first call.
  webkit_web_page_send_message_to_view(page, webkit_user_message_new_with_fd_list(name, parameters, list), nullptr,
                                       nullptr, nullptr);
  g_object_unref(list);
  return pair[0];
}

CefRefPtr<CefProcessMessage> SyncChannelClient::Call(WebKitWebPage* page, const CefProcessMessage& message) {
  CEF_REQUIRE_RENDERER_THREAD();
  const guint64 id = webkit_web_page_get_id(page);
  auto it = fds_.find(id);
  if (it == fds_.end()) {
    const int fd = HandChannelToView(page, kSyncChannelMessage);
    if (fd < 0) return nullptr;
    it = fds_.emplace(id, fd).first;
  }
  CefRefPtr<CefProcessMessage> answer;
  if (WriteSyncFrame(it->second, message)) answer = ReadSyncFrame(it->second);
  if (!answer) Forget(id);
  return answer;
}

void SyncChannelClient::Forget(guint64 pageId) {
  auto it = fds_.find(pageId);
  if (it == fds_.end()) return;
  close(it->second);
  fds_.erase(it);
}

}  // namespace cef_internal
