#pragma once
// A process message as a WebKitUserMessage's name and parameters: the
// arguments travel as a GVariant array of variants, dictionaries as a{sv},
// each value with its own type, so the receiver reads what was set.
#include <glib.h>

#include "cef/cef_process_message.h"

namespace cef_internal {

// A floating GVariant of type "av".
GVariant* EncodeArguments(const CefListValue& arguments);
// Null when the name is empty or the parameters are not of type "av".
CefRefPtr<CefProcessMessage> DecodeMessage(const char* name, GVariant* parameters);

}  // namespace cef_internal
