// The entry point of a render-process extension library: WebKit loads the
// library into each web process and calls this once.
#include <webkit2/webkit-web-extension.h>

#include "cef/render/render_process.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  cef_internal::RenderProcess::Start(extension, user_data, CefCreateRenderProcessApp());
}
