#pragma once
// Worker threads: started running or suspended (so the starter can store the
// handle before the body runs), waited for with WaitForSingleObject. The body
// runs with its own message queue and the crash handler's signal stack.
#include <functional>

#include "win32/kernel_object.h"

namespace win32 {

enum class ThreadStart { Running, Suspended };

// The handle belongs to the caller (CloseHandle); the thread keeps running
// when it is closed.
HANDLE BeginThread(std::function<DWORD()> body, ThreadStart start);
// Lets a suspended thread run; answers the previous suspend count.
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

}  // namespace win32
