#include "cef/render/channel_hand_over.h"

#include <gio/gunixfdlist.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cef/cef_task.h"

namespace cef_internal {

int HandChannelToView(WebKitWebPage* page, const char* name) {
  CEF_REQUIRE_RENDERER_THREAD();
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  GUnixFDList* list = g_unix_fd_list_new();
  const bool added = g_unix_fd_list_append(list, pair[1], nullptr) >= 0;  // appends a duplicate
  close(pair[1]);
  if (!added) {
    g_object_unref(list);
    close(pair[0]);
    return -1;
  }
  // The browser side reads the end as soon as the message arrives; what is
  // written before then waits in the socket, so the page needs no answer to
  // this message before its first message or call.
  webkit_web_page_send_message_to_view(page, webkit_user_message_new_with_fd_list(name, nullptr, list), nullptr,
                                       nullptr, nullptr);
  g_object_unref(list);
  return pair[0];
}

}  // namespace cef_internal
