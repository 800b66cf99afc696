// Critical sections, events, mutexes and the waits on them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/threads.h"
#include "sync_internal.h"

namespace platform::sync {

// Guards the states of events and mutexes and the table of names, and is the mutex a waiter gives
// up while it sleeps on StateChanged. A change that can release a waiter is made under this lock
// and followed by notify_all, so a waiter that has just looked and found nothing cannot miss it.
std::mutex& StateLock() {
  // Made with new and never deleted, so a thread that ends during process exit can still lock it
  // from its OwnedMutexes destructor.
  static auto* m = new std::mutex();
  return *m;
}
std::condition_variable& StateChanged() {
  static auto* cv = new std::condition_variable();
  return *cv;
}

}  // namespace platform::sync

using platform::KernelKind;
using platform::sync::StateChanged;
using platform::sync::StateLock;
using platform::sync::Waitable;

namespace {

// ----- critical sections -----

struct CsImpl {
  std::recursive_mutex m;
};

CsImpl* ImplOf(LPCRITICAL_SECTION cs) {
  if (!cs || !cs->Impl) {
    // Entering a section that was never initialised (or was deleted) is a fault in the caller; stop here
    // rather than lock nothing.
    std::fprintf(stderr, "platform: critical section %p used without InitializeCriticalSection\n",
                 static_cast<void*>(cs));
    std::abort();
  }
  return static_cast<CsImpl*>(cs->Impl);
}

// ----- events and mutexes -----

class EventObject : public Waitable {
 public:
  EventObject(bool manual, bool initial) : Waitable(KernelKind::Event), manual_(manual), set_(initial) {}
  bool Signalled(DWORD) const override { return set_; }
  // An auto-reset event is cleared by the wait that takes it, so one SetEvent lets one waiter
  // through; a manual-reset event stays set until ResetEvent. An event has no owner, so it is
  // never reported as abandoned.
  bool Acquire(DWORD) override {
    if (!manual_) set_ = false;
    return false;
  }
  void Set(bool v) { set_ = v; }

 private:
  bool manual_;
  bool set_;
};

class MutexObject;

// The mutexes a thread owns; when the thread ends they are abandoned, so waiters are not stuck forever.
struct OwnedMutexes {
  std::vector<std::weak_ptr<MutexObject>> list;
  ~OwnedMutexes();
};
thread_local OwnedMutexes t_owned;

class MutexObject : public Waitable, public std::enable_shared_from_this<MutexObject> {
 public:
  MutexObject() : Waitable(KernelKind::Mutex) {}
  // The owner sees its own mutex as free, so waiting on it again does not block but adds to
  // count_.
  bool Signalled(DWORD tid) const override { return owner_ == 0 || owner_ == tid; }
  bool Acquire(DWORD tid) override {
    // A new owner starts from 0 and the increment below makes it 1; a repeated wait by the owner
    // makes it 2, and then two releases are needed.
    if (owner_ != tid) {
      owner_ = tid;
      count_ = 0;
      Remember();
    }
    ++count_;
    // The abandoned mark is reported once, to the next thread that takes the mutex, and is cleared
    // here.
    bool was = abandoned_;
    abandoned_ = false;
    return was;
  }
  // Under StateLock. False when tid does not own it.
  bool Release(DWORD tid) {
    if (owner_ != tid || owner_ == 0) return false;
    if (--count_ == 0) owner_ = 0;
    return true;
  }
  // Adds this mutex to the calling thread's list once; mutexes that are gone are dropped from it.
  void Remember() {
    // This is the calling thread's list, so the tid given to Acquire must be the caller's own id;
    // otherwise the mutex would not be abandoned when its owner ends.
    auto& list = t_owned.list;
    bool known = false;
    for (size_t i = 0; i < list.size();) {
      auto m = list[i].lock();
      if (!m) {
        // The last entry fills the gap, so i stays where it is to check the one moved in.
        list[i] = list.back();
        list.pop_back();
        continue;
      }
      known = known || m.get() == this;
      ++i;
    }
    if (!known) list.push_back(weak_from_this());
  }
  void Abandon(DWORD tid) {
    // Released mutexes stay in the list, so one that is free or held by another thread by now must
    // be left alone.
    if (owner_ != tid) return;
    owner_ = 0;
    count_ = 0;
    abandoned_ = true;
  }

 private:
  DWORD owner_ = 0;
  int count_ = 0;
  bool abandoned_ = false;
};

OwnedMutexes::~OwnedMutexes() {
  DWORD tid = GetCurrentThreadId();
  std::lock_guard<std::mutex> g(StateLock());
  for (auto& w : list)
    if (auto m = w.lock()) m->Abandon(tid);
  StateChanged().notify_all();
}

// Named objects within the process.
std::map<std::u16string, std::weak_ptr<platform::KernelObject>>& Names() {
  static auto* names = new std::map<std::u16string, std::weak_ptr<platform::KernelObject>>();
  return *names;
}

// Creates or opens a named object of a kind; make builds a new one.
template <class T, class Make>
HANDLE CreateNamed(LPCWSTR name, KernelKind kind, Make make, std::shared_ptr<T>* created) {
  if (!name || !*name) {
    auto obj = make();
    *created = obj;
    return platform::RegisterKernelObject(obj);
  }
  std::shared_ptr<platform::KernelObject> existing;
  {
    std::lock_guard<std::mutex> g(StateLock());
    // All kinds share one table, so an event and a mutex cannot live under the same name. An entry
    // whose object is gone gives an empty pointer and is filled anew.
    auto& slot = Names()[std::u16string(name)];
    existing = slot.lock();
    if (!existing) {
      auto obj = make();
      *created = obj;
      // The table holds only a weak reference. The caller's created pointer keeps the new object
      // alive until its handle is registered, and the name is free again once the last strong
      // reference goes.
      slot = obj;
    }
  }
  if (!existing) {
    SetLastError(ERROR_SUCCESS);
    return platform::RegisterKernelObject(*created);
  }
  if (existing->kind() != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HANDLE h = platform::RegisterKernelObject(existing);
  // Set after registering, so that this is the code the caller reads next to a valid handle.
  SetLastError(ERROR_ALREADY_EXISTS);
  return h;
}

std::shared_ptr<Waitable> LookupWaitable(HANDLE h) {
  auto o = platform::LookupKernelObject(h);
  return std::dynamic_pointer_cast<Waitable>(o);
}

}  // namespace

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  cs->LockCount = -1;
  cs->RecursionCount = 0;
  cs->OwningThread = 0;
  cs->SpinCount = 0;
  cs->Impl = new CsImpl();
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  if (!cs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  InitializeCriticalSection(cs);
  cs->SpinCount = spinCount;
  return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
  ImplOf(cs)->m.lock();
  cs->OwningThread = GetCurrentThreadId();
  ++cs->RecursionCount;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (!ImplOf(cs)->m.try_lock()) return FALSE;
  cs->OwningThread = GetCurrentThreadId();
  ++cs->RecursionCount;
  return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  CsImpl* impl = ImplOf(cs);
  // Leaving a section this thread does not hold would unlock someone else's lock: ignore it.
  if (cs->OwningThread != GetCurrentThreadId() || cs->RecursionCount <= 0) return;
  // The bookkeeping is finished before the unlock, because the next owner may write the same
  // fields as soon as the mutex is free.
  if (--cs->RecursionCount == 0) cs->OwningThread = 0;
  impl->m.unlock();
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs || !cs->Impl) return;
  delete static_cast<CsImpl*>(cs->Impl);
  cs->Impl = nullptr;
  cs->OwningThread = 0;
  cs->RecursionCount = 0;
}

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  std::shared_ptr<EventObject> created;
  return CreateNamed<EventObject>(
      name, KernelKind::Event, [&] { return std::make_shared<EventObject>(manualReset != 0, initialState != 0); },
      &created);
}

static BOOL SetEventState(HANDLE event, bool v) {
  auto e = platform::LookupKernel<EventObject>(event, KernelKind::Event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> g(StateLock());
    e->Set(v);
  }
  // Clearing an event can release nobody, so only setting one wakes the waiters. They all share
  // one condition variable, so each must wake to check its own objects.
  if (v) StateChanged().notify_all();
  return TRUE;
}

BOOL WINAPI SetEvent(HANDLE event) { return SetEventState(event, true); }
BOOL WINAPI ResetEvent(HANDLE event) { return SetEventState(event, false); }

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  std::shared_ptr<MutexObject> created;
  HANDLE h = CreateNamed<MutexObject>(
      name, KernelKind::Mutex, [] { return std::make_shared<MutexObject>(); }, &created);
  // created is empty when an existing mutex was opened; initialOwner then has no effect and the
  // caller must wait for the mutex.
  if (h && created && initialOwner) {
    std::lock_guard<std::mutex> g(StateLock());
    created->Acquire(GetCurrentThreadId());
  }
  return h;
}

BOOL WINAPI ReleaseMutex(HANDLE mutex) {
  auto m = platform::LookupKernel<MutexObject>(mutex, KernelKind::Mutex);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> g(StateLock());
    if (!m->Release(GetCurrentThreadId())) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
  }
  StateChanged().notify_all();
  return TRUE;
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Strong references keep the objects alive for the whole wait, even if a handle is closed
  // meanwhile. All handles are resolved before anything is taken, so a bad one fails the call
  // without side effects.
  std::vector<std::shared_ptr<Waitable>> objs;
  for (DWORD i = 0; i < count; ++i) {
    auto w = LookupWaitable(handles[i]);
    if (!w) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objs.push_back(std::move(w));
  }
  const DWORD tid = GetCurrentThreadId();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> lock(StateLock());
  for (;;) {
    if (waitAll) {
      bool all = true;
      // Nothing is taken until all objects are signalled at the same moment; a partly ready set
      // stays free for other waiters.
      for (auto& o : objs) all = all && o->Signalled(tid);
      if (all) {
        bool abandoned = false;
        // Acquire stands first so that the || cannot skip it once an abandoned mutex has been met.
        for (auto& o : objs) abandoned = o->Acquire(tid) || abandoned;
        return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
      }
    } else {
      for (DWORD i = 0; i < count; ++i) {
        // The lowest index wins: if objects 1 and 2 of three are signalled, the result is
        // WAIT_OBJECT_0 + 1 and object 2 stays untouched.
        if (objs[i]->Signalled(tid)) return (objs[i]->Acquire(tid) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
      }
    }
    if (milliseconds == 0) return WAIT_TIMEOUT;
    if (milliseconds == INFINITE) {
      StateChanged().wait(lock);
    } else if (StateChanged().wait_until(lock, deadline) == std::cv_status::timeout) {
      // One last look: the state may have changed right at the deadline.
      milliseconds = 0;
    }
  }
}

DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &h, FALSE, milliseconds);
}
