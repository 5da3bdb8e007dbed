#pragma once
// The main (UI) thread: runs the GTK main loop and owns every GTK window.
#include <functional>

#include "win32/window_handles.h"

namespace win32::detail {

// Runs `task` on the main thread and answers its result; the calling thread
// keeps serving messages sent to it meanwhile. A direct call on the main
// thread. 0 when InitMainThread has not run.
LRESULT CallOnMainThread(std::function<LRESULT()> task);

}  // namespace win32::detail
