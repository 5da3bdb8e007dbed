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

}  // namespace win32
