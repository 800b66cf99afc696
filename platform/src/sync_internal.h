// Waitable kernel objects (events, mutexes, threads) and the one lock their states live under.
//
// All wait states are guarded by one process-wide mutex with one condition variable: a wait for several
// objects then sees a consistent picture and can take all of them at once, which per-object locks can't give.
// The driver waits rarely and briefly, so one lock costs nothing that matters.
#pragma once

#include <condition_variable>
#include <mutex>

#include "kernel_object.h"

namespace platform::sync {

std::mutex& StateLock();
std::condition_variable& StateChanged();

class Waitable : public KernelObject {
 public:
  using KernelObject::KernelObject;
  // Both called with StateLock held. tid is the waiting thread.
  virtual bool Signalled(DWORD tid) const = 0;
  // Takes the object for the waiter (an auto-reset event resets, a mutex gets its owner). Returns true when
  // the object was abandoned (a mutex whose owner ended without releasing it).
  virtual bool Acquire(DWORD tid) = 0;
};

}  // namespace platform::sync
