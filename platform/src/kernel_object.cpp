#include "kernel_object.h"

#include <mutex>
#include <unordered_map>

#include "platform/errors.h"
#include "platform/memory.h"

namespace platform {
namespace {

std::mutex& TableLock() {
  static std::mutex m;
  return m;
}
std::unordered_map<HANDLE, std::shared_ptr<KernelObject>>& Table() {
  static auto* t = new std::unordered_map<HANDLE, std::shared_ptr<KernelObject>>();
  return *t;
}
// Handles are small multiples of 4 above a base, never reused while the process lives,
// so a closed handle can't alias a new object.
uintptr_t g_next_handle = 0x1000;

}  // namespace

HANDLE RegisterKernelObject(std::shared_ptr<KernelObject> obj) {
  std::lock_guard<std::mutex> lock(TableLock());
  g_next_handle += 4;
  HANDLE h = reinterpret_cast<HANDLE>(g_next_handle);
  Table()[h] = std::move(obj);
  return h;
}

std::shared_ptr<KernelObject> LookupKernelObject(HANDLE h) {
  std::lock_guard<std::mutex> lock(TableLock());
  auto it = Table().find(h);
  return it == Table().end() ? nullptr : it->second;
}

bool UnregisterKernelObject(HANDLE h) {
  std::shared_ptr<KernelObject> victim;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    auto it = Table().find(h);
    if (it == Table().end()) return false;
    victim = std::move(it->second);
    Table().erase(it);
  }
  return true;  // victim released outside the lock
}

size_t KernelObjectCount() {
  std::lock_guard<std::mutex> lock(TableLock());
  return Table().size();
}

}  // namespace platform

BOOL WINAPI CloseHandle(HANDLE h) {
  // The pseudo handles of the calling thread (-2) and process (-1) close successfully and stay valid.
  if (h == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)) ||
      h == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)))
    return TRUE;
  if (!platform::UnregisterKernelObject(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
