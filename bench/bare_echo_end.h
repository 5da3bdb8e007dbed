#pragma once
// The browser side of BareExt.echo (bare_page_functions.h): takes the socket
// end a page of `view` hands over and writes back every byte from the main
// loop.
#include <webkit2/webkit2.h>

namespace bare_page {

void ServeRawEcho(WebKitWebView* view);

}  // namespace bare_page
