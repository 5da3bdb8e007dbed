#pragma once
// The unhandled-exception filter: fatal signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) run the filter on an alternate stack; when it answers
// EXCEPTION_EXECUTE_HANDLER the process ends at once with no dialog and no
// core file. A fault inside the filter ends the process too, so it never hangs.
#include <csignal>

#include "win32/scalar_types.h"

namespace win32 {

struct EXCEPTION_POINTERS {
  int signal = 0;
  siginfo_t* info = nullptr;
  void* context = nullptr;
};

using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS*);
inline constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
inline constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;

// Answers the previous filter.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

// Gives the calling thread its alternate signal stack (threads of thread.h
// get one by themselves); the stack is freed when the thread ends.
void PrepareThreadForCrashes();

// The dump (MiniDumpWriteDump stand-in), safe inside the signal handler: no
// allocation, no lock. Replaces `path` with the signal, fault address, thread,
// the stack's return addresses and the memory map. FALSE_ when the file
// cannot be made.
BOOL WriteCrashDump(const char* path, const EXCEPTION_POINTERS* exception);

// Exceptions that nothing caught. Where the layer calls the system's code
// from a loop or from the top of a thread (a window procedure, the main
// loop's dispatch, a task posted to a thread, a thread's body) it catches
// whatever leaves that code and ends the process here, naming the place;
// std::terminate ends it here too. Such an exception never ends the process
// as a success, and it never goes on through GLib's or GTK's frames.
//
// The hook runs first, on the thread the exception reached, with the place
// and the exception's text: the application logs them and removes what a
// running instance leaves behind. It is set once at start; until then, and
// in processes that set none, the two go to the error output. Setting it
// also routes std::terminate here.
using EscapedExceptionHook = void (*)(const char* place, const char* what) noexcept;
void SetEscapedExceptionHook(EscapedExceptionHook hook);

// Reports the exception being handled (called inside a catch block) with its
// place, through the hook. One report per process: a second thread arriving
// meanwhile waits for the first one's end. A hook that does not come back
// within a few seconds (a lock the throwing thread left held) ends the
// process by SIGALRM.
void ReportEscapedException(const char* place) noexcept;
// Ends the process as a crash: SIGABRT, so the unhandled-exception filter
// writes its dump and the exit status is not zero.
[[noreturn]] void EndAfterEscapedException() noexcept;
// Both, for the catch block at a loop or at a thread's top.
[[noreturn]] void EndOnEscapedException(const char* place) noexcept;

}  // namespace win32
