// CreateThread and friends over std::thread; thread handles are waitable kernel objects.
#include "platform/threads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/sleep_calls.h"
#include "sync_internal.h"

using platform::KernelKind;
using platform::sync::StateChanged;
using platform::sync::StateLock;

namespace {

// Runs Win32-style threads on detached std::thread workers and keeps what callers may ask about
// them in a shared object that both the worker and its handle refer to. CreateThread starts the
// worker, waits until it has published its id, and only then registers the handle; the worker
// waits out any suspension, runs the routine, then records the exit code and the finished flag
// together. The fields of that object are guarded by StateLock, and changes that a waiter may be
// blocked on are followed by a StateChanged notification.
class ThreadObject;
// The calling thread's own object when CreateThread made it; other threads keep their priority here.
thread_local std::shared_ptr<ThreadObject> t_self;
thread_local int t_priority = THREAD_PRIORITY_NORMAL;

class ThreadObject : public platform::sync::Waitable {
 public:
  ThreadObject() : Waitable(KernelKind::Thread) {}
  bool Signalled(DWORD) const override { return finished; }
  // Takes nothing from the object: finished is never cleared, so an ended thread stays signalled
  // for later waits too.
  bool Acquire(DWORD) override { return false; }

  // All under StateLock.
  bool finished = false;
  bool suspended = false;
  int priority = THREAD_PRIORITY_NORMAL;
  DWORD exitCode = STILL_ACTIVE;
  DWORD tid = 0;
};

}  // namespace

DWORD WINAPI GetCurrentThreadId() {
  // Cached per thread, so the system call is made once in each thread that asks.
  thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
  return tid;
}

DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE WINAPI GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }
HANDLE WINAPI GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE fn, LPVOID param, DWORD flags,
                           LPDWORD threadId) {
  if (!fn) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto obj = std::make_shared<ThreadObject>();
  obj->suspended = (flags & CREATE_SUSPENDED) != 0;
  try {
    // The lambda holds its own reference to obj, so the detached thread can still write its result
    // after the caller has given up the handle.
    std::thread([obj, fn, param] {
      {
        std::lock_guard<std::mutex> g(StateLock());
        obj->tid = GetCurrentThreadId();
      }
      t_self = obj;
      StateChanged().notify_all();
      {
        // Suspension is a flag tested before fn runs, so a suspended thread already exists and has
        // an id. The predicate also covers a ResumeThread that comes before this wait begins, and
        // spurious wakeups.
        std::unique_lock<std::mutex> lock(StateLock());
        StateChanged().wait(lock, [&] { return !obj->suspended; });
      }
      DWORD rc = fn(param);
      t_self.reset();
      {
        // Exit code and finished change under one lock, so whoever sees finished also reads the
        // final code, not STILL_ACTIVE.
        std::lock_guard<std::mutex> g(StateLock());
        obj->exitCode = rc;
        obj->finished = true;
      }
      StateChanged().notify_all();
    }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DWORD tid;
  {
    // Zero means the worker has not reported yet, as real thread ids are positive. Waiting here
    // means the handle and *threadId are handed out with the id already known.
    std::unique_lock<std::mutex> lock(StateLock());
    StateChanged().wait(lock, [&] { return obj->tid != 0; });
    tid = obj->tid;
  }
  if (threadId) *threadId = tid;
  return platform::RegisterKernelObject(obj);
}

DWORD WINAPI ResumeThread(HANDLE thread) {
  auto t = platform::LookupKernel<ThreadObject>(thread, KernelKind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  DWORD previous;
  {
    std::lock_guard<std::mutex> g(StateLock());
    // The flag is not a counter: the first call on a suspended thread returns 1, a second returns
    // 0.
    previous = t->suspended ? 1 : 0;
    t->suspended = false;
  }
  StateChanged().notify_all();
  return previous;
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto t = platform::LookupKernel<ThreadObject>(thread, KernelKind::Thread);
  if (!t || !exitCode) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(StateLock());
  *exitCode = t->exitCode;
  return TRUE;
}

DWORD WINAPI GetThreadId(HANDLE thread) {
  auto t = platform::LookupKernel<ThreadObject>(thread, KernelKind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> g(StateLock());
  return t->tid;
}

namespace {
std::atomic<ULONGLONG> g_sleepCalls{0};
}  // namespace

ULONGLONG platform::SleepCalls() { return g_sleepCalls.load(); }

void WINAPI Sleep(DWORD milliseconds) {
  // Counted before the argument is examined, so yields and sleeps that never return are included.
  ++g_sleepCalls;
  // INFINITE must loop; taken as a plain number of milliseconds, it would end after about 49.7
  // days.
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {

bool IsCurrentThreadPseudo(HANDLE thread) { return thread == GetCurrentThread(); }

bool ValidPriority(int priority) {
  // Accepts -2 to 2 plus the two outliers -15 and 15; a value such as 3 is refused.
  return (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
         priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
}

}  // namespace

int WINAPI GetThreadPriority(HANDLE thread) {
  if (IsCurrentThreadPseudo(thread)) {
    if (!t_self) return t_priority;
    // The lock is needed even for the thread's own object, because another thread can set its
    // priority through a handle. t_priority is thread-local and needs none.
    std::lock_guard<std::mutex> g(StateLock());
    return t_self->priority;
  }
  auto t = platform::LookupKernel<ThreadObject>(thread, KernelKind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard<std::mutex> g(StateLock());
  return t->priority;
}

BOOL WINAPI SetThreadPriority(HANDLE thread, int priority) {
  if (!ValidPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (IsCurrentThreadPseudo(thread)) {
    if (!t_self) {
      t_priority = priority;
      return TRUE;
    }
    std::lock_guard<std::mutex> g(StateLock());
    t_self->priority = priority;
    return TRUE;
  }
  auto t = platform::LookupKernel<ThreadObject>(thread, KernelKind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(StateLock());
  t->priority = priority;
  return TRUE;
}
