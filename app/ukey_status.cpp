/*
 * Keeps the callback of the last GetUkeyStatus call and, on each device change, answers it
 * "disconnect" when no known key is present.
 */
#include "app/ukey_status.h"

#include <cassert>
#include <utility>

#include "core/logger.h"
#include "security/ukey_connect.h"
#include "win32/window.h"

void CUkeyStatus::SetCallback(std::string name, PageCaller caller) {
  assert(win32::IsMainThread());
  m_callback = std::move(name);
  m_caller = caller;
}

bool CUkeyStatus::OnDeviceChange(const Reply& reply) const {
  assert(win32::IsMainThread());
  WriteLog(L"CBrowserWnd::HandleMessage", L"WM_DEVICECHANGE");
  // A present key returns before any reply, so a change that leaves some key plugged in stays
  // silent.
  if (CUkeyConnect::AnyUkeyPresent()) return true;
  WriteLog(L"CBrowserWnd::HandleMessage", L"bKeyConnect=false");
  reply(m_caller, m_callback, JsCallResult::Success("disconnect"));
  return false;
}
