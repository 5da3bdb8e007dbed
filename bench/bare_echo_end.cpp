/*
 * Browser side of the echo: a "user-message-received" handler on the view takes the socket end
 * from the kRawEchoMessage message and watches it in the default main loop, writing back each
 * chunk it reads on the same descriptor.
 */
#include "bare_echo_end.h"

#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <unistd.h>

#include "bare_page_functions.h"

namespace bare_page {
namespace {

gboolean OnRawEchoEnd(WebKitWebView*, WebKitUserMessage* message, gpointer) {
  // Other user messages get FALSE, so the signal goes on to the view's other handlers.
  if (g_strcmp0(webkit_user_message_get_name(message), kRawEchoMessage) != 0) return FALSE;
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  // The messages' end, the first (the calls' end goes with the message).
  const int fd = fds && g_unix_fd_list_get_length(fds) == 2 ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
  // Anything but exactly two descriptors, or a failed fetch, leaves the message unclaimed.
  if (fd < 0) return FALSE;
  g_unix_fd_add(
      fd, G_IO_IN,
      +[](gint end, GIOCondition, gpointer) -> gboolean {
        char bytes[64];
        const ssize_t n = read(end, bytes, sizeof bytes);
        // End of file, a read error or a short write closes the end and removes the watch.
        if (n <= 0 || write(end, bytes, static_cast<size_t>(n)) != n) {
          close(end);
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  // TRUE claims the message.
  return TRUE;
}

}  // namespace

void ServeRawEcho(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(OnRawEchoEnd), nullptr);
}

}  // namespace bare_page
