// Platform layer: threads, synchronisation, waits and the clock.
//
// Events, mutexes and threads are kernel objects (CloseHandle closes them; a thread keeps running when its
// handle is closed). Waits take time-outs in milliseconds of real time. The wall clock and the tick count can be
// fixed by tests (platform::SetFixedSystemTime / SetFixedTickCount below).
#pragma once

#include "platform/errors.h"
#include "platform/types.h"

// ---------------------------------------------------------------------------------------------------------------
// Critical sections: recursive, as on the platform. The record is opaque; it must be initialised before use and
// deleted once no thread uses it.

struct CRITICAL_SECTION {
  LONG LockCount;       // not maintained; kept for layout familiarity
  LONG RecursionCount;  // entries of the owning thread
  DWORD OwningThread;   // thread id of the owner, 0 when free
  DWORD SpinCount;
  void* Impl;  // the lock, created by InitializeCriticalSection
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

PLATFORM_API void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs);
PLATFORM_API BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
PLATFORM_API void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs);
PLATFORM_API BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs);
PLATFORM_API void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs);
PLATFORM_API void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs);

// ---------------------------------------------------------------------------------------------------------------
// Interlocked operations (sequentially consistent). Each returns what the platform's does: Increment/Decrement
// the new value, Exchange/ExchangeAdd/CompareExchange the old one.

inline LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchangeAdd(LONG volatile* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline ULONG InterlockedIncrement(ULONG volatile* p) { return __atomic_add_fetch(p, 1u, __ATOMIC_SEQ_CST); }
inline ULONG InterlockedDecrement(ULONG volatile* p) { return __atomic_sub_fetch(p, 1u, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedIncrement64(LONGLONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedDecrement64(LONGLONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

// ---------------------------------------------------------------------------------------------------------------
// Threads

using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID);
using PTHREAD_START_ROUTINE = LPTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000
#define STILL_ACTIVE 259L

// Starts fn(param) on a new thread (CREATE_SUSPENDED: it waits for ResumeThread). The handle is waitable and
// signalled when the thread has returned; its exit code is fn's result. Security attributes and the stack size
// are accepted and ignored.
PLATFORM_API HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE fn,
                                        LPVOID param, DWORD flags, LPDWORD threadId);
// Previous suspend count (1 for a suspended thread, 0 otherwise), or (DWORD)-1 with ERROR_INVALID_HANDLE.
PLATFORM_API DWORD WINAPI ResumeThread(HANDLE thread);
// Scheduling priority: kept and answered (the host's scheduler is not asked). THREAD_PRIORITY_ERROR_RETURN
// with ERROR_INVALID_HANDLE for an unknown handle; a value outside the platform's levels is refused
// (ERROR_INVALID_PARAMETER). GetCurrentThread() names the calling thread.
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF
PLATFORM_API int WINAPI GetThreadPriority(HANDLE thread);
PLATFORM_API BOOL WINAPI SetThreadPriority(HANDLE thread, int priority);
// STILL_ACTIVE while the thread runs.
PLATFORM_API BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
PLATFORM_API DWORD WINAPI GetThreadId(HANDLE thread);
PLATFORM_API DWORD WINAPI GetCurrentThreadId();
PLATFORM_API DWORD WINAPI GetCurrentProcessId();
// Pseudo handles meaning "the calling thread / process" ((HANDLE)-2 and (HANDLE)-1, as on the platform): the
// token calls accept them; they are not waitable here and need no CloseHandle.
PLATFORM_API HANDLE WINAPI GetCurrentThread();
PLATFORM_API HANDLE WINAPI GetCurrentProcess();

// ---------------------------------------------------------------------------------------------------------------
// Events, mutexes and waits. A name, when given, is shared within the process: creating an existing name opens
// the same object and sets ERROR_ALREADY_EXISTS (a name of another kind of object: NULL, ERROR_INVALID_HANDLE).

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_ABANDONED_0 0x00000080L
#define WAIT_FAILED 0xFFFFFFFF
#define MAXIMUM_WAIT_OBJECTS 64

PLATFORM_API HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name);
PLATFORM_API BOOL WINAPI SetEvent(HANDLE event);
PLATFORM_API BOOL WINAPI ResetEvent(HANDLE event);
PLATFORM_API HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCWSTR name);
// Only the owning thread releases (otherwise ERROR_NOT_OWNER). A mutex whose owner ended without releasing it
// is handed to the next waiter with WAIT_ABANDONED.
PLATFORM_API BOOL WINAPI ReleaseMutex(HANDLE mutex);

// WAIT_OBJECT_0 (+ index), WAIT_ABANDONED (+ index), WAIT_TIMEOUT, or WAIT_FAILED with ERROR_INVALID_HANDLE
// (or ERROR_INVALID_PARAMETER for a count of 0 or above MAXIMUM_WAIT_OBJECTS). Waitable: events, mutexes,
// threads. With waitAll, every object is taken at once or none is.
PLATFORM_API DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD milliseconds);
PLATFORM_API DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
PLATFORM_API void WINAPI Sleep(DWORD milliseconds);

// ---------------------------------------------------------------------------------------------------------------
// Clock

// Milliseconds since the process's clock started (or the fixed tick count set by a test).
PLATFORM_API DWORD WINAPI GetTickCount();
PLATFORM_API ULONGLONG WINAPI GetTickCount64();
PLATFORM_API BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
PLATFORM_API BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* freq);

PLATFORM_API void WINAPI GetSystemTime(LPSYSTEMTIME st);  // UTC
PLATFORM_API void WINAPI GetLocalTime(LPSYSTEMTIME st);   // the local time zone (or the offset a test set)
PLATFORM_API void WINAPI GetSystemTimeAsFileTime(LPFILETIME ft);
// FILETIME: 100-ns intervals since 1601-01-01 UTC. Dates before 1601 or after 30827: FALSE, ERROR_INVALID_PARAMETER.
PLATFORM_API BOOL WINAPI FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st);
// wDayOfWeek is ignored; a field out of range: FALSE, ERROR_INVALID_PARAMETER.
PLATFORM_API BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft);
PLATFORM_API BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local);
PLATFORM_API BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft);
PLATFORM_API LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b);

namespace platform {

// For tests and tools: the wall clock stands still at utc (NULL: the real clock again). GetSystemTime,
// GetLocalTime and GetSystemTimeAsFileTime answer it; the milliseconds are kept.
PLATFORM_API void SetFixedSystemTime(const SYSTEMTIME* utc);
// For tests: local time = UTC + minutes (e.g. 540 for UTC+9); ClearLocalTimeOffset returns to the system zone.
PLATFORM_API void SetLocalTimeOffset(LONG minutesEastOfUtc);
PLATFORM_API void ClearLocalTimeOffset();
// For tests: GetTickCount/GetTickCount64 answer ticks (NULL: the real tick count again).
PLATFORM_API void SetFixedTickCount(const ULONGLONG* ticks);
// For tests: moves a fixed clock (time and ticks, whichever is fixed) forward by ms.
PLATFORM_API void AdvanceFixedClock(ULONGLONG ms);

}  // namespace platform
