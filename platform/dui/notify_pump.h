#pragma once
// A window's table of notification handlers by type ("click" -> OnClick).
// A handler bound later for the same type replaces the earlier one, so a
// derived window's table entry wins over its base's.
#include <functional>
#include <map>
#include <string>

#include "dui/notify.h"

namespace dui {

class CNotifyPump {
 public:
  using Handler = std::function<void(TNotifyUI&)>;

  // Runs the handler of the notification's type; false when there is none.
  bool NotifyPump(TNotifyUI& msg);

 protected:
  CNotifyPump() = default;
  ~CNotifyPump() = default;
  void BindNotify(const wchar_t* type, Handler handler) { m_handlers[type] = std::move(handler); }

 private:
  std::map<std::wstring, Handler> m_handlers;
};

}  // namespace dui
