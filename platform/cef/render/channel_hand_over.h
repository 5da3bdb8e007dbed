#pragma once
// How a page's channel end reaches the browser side: the one WebKit user
// message the layer sends. TID_RENDERER.
#include <webkit2/webkit-web-extension.h>

namespace cef_internal {

// Makes a stream socket pair, hands its one end to the page's view in a user
// message named `name` (with a file-descriptor list of that end alone) and
// returns the other; -1 when the pair cannot be made. The browser side takes
// the end as the message arrives; what is written before then waits in the
// socket.
int HandChannelToView(WebKitWebPage* page, const char* name);

}  // namespace cef_internal
