#pragma once
// The host of the client's error pages (kErrorPageHost): the browser side
// answers it alone, and no request for it ever leaves the client. A GET of
// a generated page's https address (browser/error_page_store.h) gets that
// page, with a policy that lets it load nothing from anywhere; every other
// request is answered "not found" with a sandboxed document, which has no
// origin and so no script objects.
#include "cef/request/cef_request.h"
#include "cef/request/cef_resource_handler.h"

// Makes the browser layer answer the host locally. TID_UI, after the layer
// started and before the first browser; false (and logged) when it could
// not.
bool ServeErrorPageHostLocally();

// The answer to `request` when it is for the error pages' host (any scheme
// or port), else null. Any thread (the request handler asks on TID_IO).
CefRefPtr<CefResourceHandler> ErrorPageHostAnswer(const CefRefPtr<CefRequest>& request);
