/*
 * Remembers a bounded number of key events that were passed on, and recognises an identical event
 * when it comes back. Each remembered event matches once.
 */
#include "cef/browser/key_echo_filter.h"

#include <algorithm>

namespace cef_internal {

KeyEchoFilter::Signature KeyEchoFilter::Of(const GdkEventKey* event) {
  // Two events are the same only if their type, key, hardware code, state and time all agree.
  return Signature{event->type, event->keyval, event->hardware_keycode, event->state, event->time};
}

void KeyEchoFilter::Passed(const GdkEventKey* event) {
  passed_.push_back(Of(event));
  // Only the newest kRemembered events are kept.
  if (passed_.size() > kRemembered) passed_.pop_front();
}

bool KeyEchoFilter::IsEcho(const GdkEventKey* event) {
  auto found = std::find(passed_.begin(), passed_.end(), Of(event));
  if (found == passed_.end()) return false;
  // Erased, so a second copy of the event is not also taken as an echo.
  passed_.erase(found);
  return true;
}

}  // namespace cef_internal
