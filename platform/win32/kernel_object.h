#pragma once
// Kernel objects behind HANDLEs: events, threads and named mutexes, with
// WaitForSingleObject and CloseHandle. A handle is counted: the object lives
// until every holder (a running thread holds its own) has let it go.
#include <atomic>
#include <chrono>
#include <optional>

#include "win32/scalar_types.h"

namespace win32 {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Waits until signalled; false on time-out (nullopt: no time-out).
  virtual bool Wait(std::optional<std::chrono::milliseconds> timeout) = 0;
  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  std::atomic<int> refs_{1};
};

using HANDLE = KernelObject*;

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

HANDLE CreateEventW(BOOL manualReset, BOOL initialState);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

}  // namespace win32
