#pragma once
// The layer's own Xlib connection, for what GTK has no interface for (atoms
// shared between processes, client messages to other programs' windows, the
// pointer and key state, key grabs, XTest). Separate from GDK's connection so
// it can be used from any thread under its lock.
#include <X11/Xlib.h>

#include <mutex>

namespace win32::detail {

class XDisplayLock {
 public:
  XDisplayLock();
  ~XDisplayLock();
  XDisplayLock(const XDisplayLock&) = delete;
  XDisplayLock& operator=(const XDisplayLock&) = delete;
  // Null when no X server can be reached.
  Display* Get() const { return display_; }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  Display* display_;
};

}  // namespace win32::detail
