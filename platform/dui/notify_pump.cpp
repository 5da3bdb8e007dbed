#include "dui/notify_pump.h"

namespace dui {

bool CNotifyPump::NotifyPump(TNotifyUI& msg) {
  const auto it = m_handlers.find(msg.sType);
  if (it == m_handlers.end()) return false;
  const Handler handler = it->second;  // the handler may rebind its own entry
  handler(msg);
  return true;
}

}  // namespace dui
