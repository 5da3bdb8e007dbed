/*
 * Maps critical sections onto a recursive mutex, so the holding thread may enter again, and maps
 * interlocked calls onto atomic_ref over plain LONGs.
 */
#pragma once
// Critical sections (recursive, like Windows') and interlocked counters.
#include <atomic>
#include <mutex>

#include "win32/scalar_types.h"

namespace win32 {

struct CRITICAL_SECTION {
  std::recursive_mutex mutex;
};

inline void InitializeCriticalSection(CRITICAL_SECTION*) {}
inline void DeleteCriticalSection(CRITICAL_SECTION*) {}
inline void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.lock(); }
inline void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.unlock(); }

inline LONG InterlockedIncrement(LONG* value) { return std::atomic_ref<LONG>(*value).fetch_add(1) + 1; }
inline LONG InterlockedDecrement(LONG* value) { return std::atomic_ref<LONG>(*value).fetch_sub(1) - 1; }
inline LONG InterlockedExchange(LONG* target, LONG value) { return std::atomic_ref<LONG>(*target).exchange(value); }
inline LONG InterlockedCompareExchange(LONG* target, LONG exchange, LONG comparand) {
  // On failure compare_exchange_strong stores the current value in comparand, and on success
  // comparand already equals it, so the value held before the call is returned either way.
  std::atomic_ref<LONG>(*target).compare_exchange_strong(comparand, exchange);
  return comparand;
}

}  // namespace win32
