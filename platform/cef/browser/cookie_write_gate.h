#pragma once
// Cookie writes are asynchronous in WebKit; a load started meanwhile could
// go without them. Loads started through the layer wait until every cookie
// write asked for before has finished. TID_UI.
#include <functional>

namespace cef_internal {

void CookieWriteStarted();
void CookieWriteFinished();
// Runs `work` now when no write is pending, else after the last one.
void WhenCookiesWritten(std::function<void()> work);

}  // namespace cef_internal
