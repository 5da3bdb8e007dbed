#pragma once
// Stand-ins for what tells a desktop program that its session was locked:
// logind on a private system bus (owns org.freedesktop.login1, answers
// Manager.GetSessionByPID with one session and sends that session's Lock and
// Unlock signals when the test asks) and a screen saver on a private session
// bus (owns org.freedesktop.ScreenSaver and sends ActiveChanged). Each serves
// on a thread of its own.
#include <string>

#include "support/bus_name_owner.h"

namespace testing_support {

class SessionLockStandIn {
 public:
  enum class Kind { kLogind, kScreenSaver };
  // The path of the one session the logind stand-in knows.
  static constexpr char kSessionPath[] = "/org/freedesktop/login1/session/_31";

  // Returns once the name is owned; throws std::runtime_error when it is not.
  SessionLockStandIn(const std::string& busAddress, Kind kind);
  ~SessionLockStandIn();
  SessionLockStandIn(const SessionLockStandIn&) = delete;
  SessionLockStandIn& operator=(const SessionLockStandIn&) = delete;

  // logind: the session's Lock or Unlock; screen saver: ActiveChanged(true or false).
  void SendLock();
  void SendUnlock();
  // How many GetSessionByPID calls came.
  int SessionQueries() const;

 private:
  void Send(bool locked);

  const Kind kind_;
  BusNameOwner owner_;
};

}  // namespace testing_support
