#pragma once
// MIME types by file extension.
#include "cef/cef_string.h"

// The type for an extension without the dot ("js", "PNG"); empty when the
// table does not know it.
CefString CefGetMimeType(const CefString& extension);
