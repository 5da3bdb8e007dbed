#include "win32/crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace win32 {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kAltStackSize = 64 * 1024;

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};
std::atomic<bool> g_inFilter{false};

std::atomic<EscapedExceptionHook> g_escapedHook{nullptr};
std::atomic<bool> g_escapeReported{false};
thread_local bool t_reportingEscape = false;
constexpr unsigned kEscapeHookSeconds = 5;

void WriteText(int fd, const char* text) {
  const ssize_t ignored = write(fd, text, std::strlen(text));
  (void)ignored;
}

void WriteNumber(int fd, unsigned long value, int base) {
  char buffer[32];
  int i = sizeof buffer;
  do {
    buffer[--i] = "0123456789abcdef"[value % static_cast<unsigned>(base)];
    value /= static_cast<unsigned>(base);
  } while (value && i > 0);
  const ssize_t ignored = write(fd, buffer + i, sizeof buffer - static_cast<std::size_t>(i));
  (void)ignored;
}

// The frames of the calling thread, innermost first, through a signal's
// frame to the code it interrupted. libgcc's unwinder is called directly:
// glibc's backtrace() opens libgcc_s on its first call, which allocates and
// takes the loader's lock, so it had to be called once at start to be safe
// in the handler; that first call read the unwind tables of the start's
// frames, and the executable's unwind tables stayed mapped (200 kB).
struct FrameList {
  void** frames;
  int capacity;
  int count;
};

_Unwind_Reason_Code AddFrame(_Unwind_Context* context, void* data) {
  auto* list = static_cast<FrameList*>(data);
  if (list->count == list->capacity) return _URC_END_OF_STACK;
  const _Unwind_Ptr ip = _Unwind_GetIP(context);
  if (ip == 0) return _URC_END_OF_STACK;
  list->frames[list->count++] = reinterpret_cast<void*>(ip);
  return _URC_NO_REASON;
}

int CaptureFrames(void** frames, int capacity) {
  FrameList list{frames, capacity, 0};
  _Unwind_Backtrace(AddFrame, &list);
  return list.count;
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
  // A second fault (inside the filter, or on another thread meanwhile) ends
  // the process at once instead of waiting for a filter that will not return.
  if (g_inFilter.exchange(true)) _exit(128 + signal);
  EXCEPTION_POINTERS exception{signal, info, context};
  LONG verdict = EXCEPTION_EXECUTE_HANDLER;
  if (auto filter = g_filter.load()) verdict = filter(&exception);
  if (verdict == EXCEPTION_EXECUTE_HANDLER) _exit(128 + signal);
  // Otherwise the default action (a core file, as without a filter).
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// The calling thread's alternate signal stack, given back when the thread
// ends: threads come and go all the time (one per page job), and a stack
// kept per thread that ended grew the process by one for every call.
class ThreadAltStack {
 public:
  ~ThreadAltStack() {
    if (!memory_) return;
    // No signal may land on the memory once it is freed: unless another
    // owner put a stack of its own in place meanwhile, the thread's last
    // moments run without one (a fault there is still caught, on the
    // thread's own stack).
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory_.get() && !(current.ss_flags & SS_DISABLE)) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    }
  }

  void Install() {
    if (!memory_) memory_ = std::make_unique_for_overwrite<char[]>(kAltStackSize);
    stack_t alt{};
    alt.ss_sp = memory_.get();
    alt.ss_size = kAltStackSize;
    sigaltstack(&alt, nullptr);
  }

 private:
  std::unique_ptr<char[]> memory_;
};

thread_local ThreadAltStack t_altStack;
// The text of the exception being handled.
std::string WhatOfCurrentException() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "no exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an exception of a type not derived from std::exception";
  }
}

[[noreturn]] void OnTerminate() { EndOnEscapedException("std::terminate"); }

}  // namespace

void SetEscapedExceptionHook(EscapedExceptionHook hook) {
  g_escapedHook.store(hook);
  std::set_terminate(OnTerminate);
}

void ReportEscapedException(const char* place) noexcept {
  // An exception inside the report itself (the hook) leaves the report to
  // the end that follows it.
  if (t_reportingEscape) return;
  if (g_escapeReported.exchange(true)) {
    // Another thread is ending the process already.
    for (;;) pause();
  }
  t_reportingEscape = true;
  std::string what;
  try {
    what = WhatOfCurrentException();
  } catch (...) {
    what = "(its text could not be read)";
  }
  alarm(kEscapeHookSeconds);
  if (EscapedExceptionHook hook = g_escapedHook.load()) {
    hook(place, what.c_str());
  } else {
    std::fprintf(stderr, "an exception reached %s: %s\n", place, what.c_str());
  }
  alarm(0);
}

void EndAfterEscapedException() noexcept { std::abort(); }

void EndOnEscapedException(const char* place) noexcept {
  ReportEscapedException(place);
  EndAfterEscapedException();
}

void PrepareThreadForCrashes() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  t_altStack.Install();
}

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  PrepareThreadForCrashes();
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  // SA_NODEFER: a fault inside the filter reaches the handler again, which
  // then ends the process, instead of the kernel killing it with a core.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
  return g_filter.exchange(filter);
}

BOOL WriteCrashDump(const char* path, const EXCEPTION_POINTERS* exception) {
  unlink(path);
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return FALSE_;
  WriteText(fd, "signal ");
  WriteNumber(fd, static_cast<unsigned long>(exception ? exception->signal : 0), 10);
  WriteText(fd, "\naddress 0x");
  WriteNumber(fd, exception && exception->info ? reinterpret_cast<unsigned long>(exception->info->si_addr) : 0, 16);
  WriteText(fd, "\nthread ");
  WriteNumber(fd, static_cast<unsigned long>(syscall(SYS_gettid)), 10);
  WriteText(fd, "\nstack\n");
  void* frames[64];
  backtrace_symbols_fd(frames, CaptureFrames(frames, 64), fd);
  WriteText(fd, "maps\n");
  const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps >= 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(maps, buffer, sizeof buffer)) > 0) {
      const ssize_t ignored = write(fd, buffer, static_cast<std::size_t>(n));
      (void)ignored;
    }
    close(maps);
  }
  close(fd);
  return TRUE_;
}

}  // namespace win32
