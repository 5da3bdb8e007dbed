#pragma once
// The X display the browser benchmarks draw on: the one in DISPLAY (for
// example the server that tools/test starts), or else an Xvfb of their own
// for as long as this object lives.
#include <sys/types.h>

namespace bench {

class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // False when DISPLAY was unset and no Xvfb could be started.
  bool Ready() const { return ready_; }

 private:
  pid_t xvfb_ = -1;
  bool ready_ = false;
};

}  // namespace bench
