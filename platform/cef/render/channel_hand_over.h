#pragma once
// How a page's channel ends reach the browser side: the one WebKit user
// message the layer sends. TID_RENDERER.
#include <webkit2/webkit-web-extension.h>

namespace cef_internal {

// The page's ends of its two sockets: `messages` for the frames both sides
// send each other, `calls` for its synchronous calls and their answers.
struct PageChannelEnds {
  int messages = -1;
  int calls = -1;
};

// Makes two stream socket pairs, hands their one ends to the page's view in
// a user message named `name` (a file-descriptor list of the messages' end,
// then the calls') and returns the others; both -1 when they cannot be made.
// The browser side takes the ends as the message arrives; what is written
// before then waits in the sockets.
PageChannelEnds HandChannelToView(WebKitWebPage* page, const char* name);

}  // namespace cef_internal
