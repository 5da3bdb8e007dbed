#pragma once
// The page's USB-key presence question: the page that last called
// GetUkeyStatus hears "disconnect" after every device change that leaves no
// known key plugged in (not only after a removal). UI thread.
#include <functional>
#include <string>
#include <string_view>

#include "protocol/js_call_result.h"
#include "protocol/js_param_map.h"

class CUkeyStatus {
 public:
  using Reply = std::function<void(PageCaller caller, std::string_view key, const JsCallResult& result)>;

  // GetUkeyStatus: the callback name and the calling page.
  void SetCallback(std::string name, PageCaller caller);
  // WM_DEVICECHANGE: asks whether a key of a known type is present; when
  // none is, `reply` answers the last caller "disconnect" (with an empty key
  // when no page asked). True when a key is present.
  bool OnDeviceChange(const Reply& reply) const;

 private:
  std::string m_callback;
  PageCaller m_caller;
};
