#pragma once
// Which requests the browsers' request handlers see. The engine hands the
// layer no https request of its own, so the layer routes the browsers
// through a loopback proxy of its own and decrypts the requests to the hosts
// named here (the front end). Those go through OnBeforeResourceLoad and
// GetResourceHandler on TID_IO (and so through a resource manager); what no
// handler answers is fetched from the real server with full certificate
// checks. Requests to every other host go to the network untouched.
#include "cef/cef_string.h"

// TID_UI, after cef_initialize. `host` is a name or address, any port.
// False when the layer does not run or no certificate could be made.
bool cef_add_intercepted_host(const CefString& host);

// A host that only the browser side answers (pages the client makes itself):
// intercepted as above, but what no handler answers is a 404 made by the
// layer, never a fetch, so the name is never looked up or sent to any
// server. Web processes started afterwards know the host as local
// (CefIsLocalHost). TID_UI, after cef_initialize. False when the host could
// not be intercepted: its requests then pass the proxy like any other
// host's, and no web process counts it as local.
bool cef_add_local_host(const CefString& host);
