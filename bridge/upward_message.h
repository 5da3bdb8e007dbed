#pragma once
// Builds a renderer-to-browser message from its declared layout
// (process_messages.h) and the page's call, so that no function writes its
// argument indexes by hand: argument 0 is the function name, the layout's
// arguments follow as their presence rule says, and the calling browser's
// identifier ends the list.
#include <json/value.h>

#include <string>
#include <string_view>

#include "protocol/process_messages.h"
#include "cef/cef_process_message.h"
#include "cef/render/cef_v8_value.h"

struct UpwardCall {
  std::string_view parameters;           // the function's parameter list, "a,b"
  const CefV8ValueList* arguments;       // the page's values, in that order
  const Json::Value* members = nullptr;  // the parsed object of kMember arguments
  std::string timestampKey;
  int browserId = 0;
  bool withCallback = false;
};

CefRefPtr<CefProcessMessage> BuildUpwardMessage(std::string_view messageName,
                                                const process_messages::CallLayout& layout, const UpwardCall& call);
