#include "cef/render/channel_hand_over.h"

#include <gio/gunixfdlist.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cef/cef_task.h"

namespace cef_internal {

PageChannelEnds HandChannelToView(WebKitWebPage* page, const char* name) {
  CEF_REQUIRE_RENDERER_THREAD();
  int messages[2];
  int calls[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, messages) != 0) return {};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, calls) != 0) {
    close(messages[0]);
    close(messages[1]);
    return {};
  }
  GUnixFDList* list = g_unix_fd_list_new();
  // Each append takes a duplicate.
  const bool added =
      g_unix_fd_list_append(list, messages[1], nullptr) >= 0 && g_unix_fd_list_append(list, calls[1], nullptr) >= 0;
  close(messages[1]);
  close(calls[1]);
  if (!added) {
    g_object_unref(list);
    close(messages[0]);
    close(calls[0]);
    return {};
  }
  // The browser side reads the ends as soon as the message arrives; what is
  // written before then waits in the sockets, so the page needs no answer to
  // this message before its first message or call.
  webkit_web_page_send_message_to_view(page, webkit_user_message_new_with_fd_list(name, nullptr, list), nullptr,
                                       nullptr, nullptr);
  g_object_unref(list);
  return {messages[0], calls[0]};
}

}  // namespace cef_internal
