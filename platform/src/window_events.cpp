// Window events: SetWinEventHook, UnhookWinEvent and NotifyWinEvent. Hooks are called at once in the thread
// that raised the event; windows.h says which events the layer itself raises.
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/threads.h"
#include "platform/winevents.h"

namespace {

struct Hook {
  HWINEVENTHOOK handle;
  DWORD eventMin;
  DWORD eventMax;
  WINEVENTPROC proc;
  DWORD idProcess;
  DWORD idThread;
  DWORD flags;
  DWORD ownerThread;
};

struct Hooks {
  std::mutex lock;
  std::vector<Hook> list;
  std::atomic<size_t> count{0};
  uintptr_t next = 0x5EED0000;
};

Hooks& H() {
  static Hooks* hooks = new Hooks;  // lives to the end of the process: windows die in exit-time destructors too
  return *hooks;
}

}  // namespace

HWINEVENTHOOK WINAPI SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE hmodWinEventProc, WINEVENTPROC proc,
                                     DWORD idProcess, DWORD idThread, DWORD flags) {
  if (!proc || eventMin > eventMax || ((flags & WINEVENT_INCONTEXT) && !hmodWinEventProc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Hooks& h = H();
  std::lock_guard<std::mutex> hold(h.lock);
  h.next += 4;
  const Hook hook{reinterpret_cast<HWINEVENTHOOK>(h.next),
                  eventMin,
                  eventMax,
                  proc,
                  idProcess,
                  idThread,
                  flags,
                  GetCurrentThreadId()};
  h.list.push_back(hook);
  h.count.store(h.list.size());
  return hook.handle;
}

BOOL WINAPI UnhookWinEvent(HWINEVENTHOOK hook) {
  Hooks& h = H();
  std::lock_guard<std::mutex> hold(h.lock);
  for (auto it = h.list.begin(); it != h.list.end(); ++it)
    if (it->handle == hook) {
      h.list.erase(it);
      h.count.store(h.list.size());
      return TRUE;
    }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

void WINAPI NotifyWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild) {
  Hooks& h = H();
  if (h.count.load(std::memory_order_relaxed) == 0) return;
  const DWORD thread = GetCurrentThreadId();
  const DWORD process = GetCurrentProcessId();
  std::vector<Hook> calls;
  {
    std::lock_guard<std::mutex> hold(h.lock);
    for (const Hook& hook : h.list) {
      if (event < hook.eventMin || event > hook.eventMax) continue;
      if ((hook.flags & WINEVENT_SKIPOWNPROCESS) || (hook.idProcess && hook.idProcess != process)) continue;
      if ((hook.flags & WINEVENT_SKIPOWNTHREAD) && hook.ownerThread == thread) continue;
      if (hook.idThread && hook.idThread != thread) continue;
      calls.push_back(hook);
    }
  }
  // Called outside the hook list's lock: a procedure may hook or unhook.
  for (const Hook& hook : calls) hook.proc(hook.handle, event, hwnd, idObject, idChild, thread, GetTickCount());
}
