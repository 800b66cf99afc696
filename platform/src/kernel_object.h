// Kernel objects behind HANDLE values (files, events, threads, tokens, find handles...).
//
// Every area that hands out a HANDLE derives its object from KernelObject and registers it;
// CloseHandle and the other handle-taking calls look the handle up here first, so a stale or
// foreign handle answers ERROR_INVALID_HANDLE instead of being dereferenced.
#pragma once

#include <memory>

#include "platform/types.h"

namespace platform {

enum class KernelKind { File, Event, Thread, Mutex, Token, Find, Transaction, Other, Process };

class KernelObject {
 public:
  explicit KernelObject(KernelKind kind) : kind_(kind) {}
  virtual ~KernelObject() = default;
  KernelKind kind() const { return kind_; }

 private:
  KernelKind kind_;
};

// Takes ownership; returns the new handle.
HANDLE RegisterKernelObject(std::shared_ptr<KernelObject> obj);

// The live object behind a handle, or nullptr (stale, closed, foreign or of another kind).
std::shared_ptr<KernelObject> LookupKernelObject(HANDLE h);
template <class T>
std::shared_ptr<T> LookupKernel(HANDLE h, KernelKind kind) {
  auto o = LookupKernelObject(h);
  if (!o || o->kind() != kind) return nullptr;
  return std::static_pointer_cast<T>(o);
}

// Removes the handle; the object dies with its last reference. False when the handle is unknown.
bool UnregisterKernelObject(HANDLE h);

// Number of live kernel handles (tests check for leaks with it).
size_t KernelObjectCount();

}  // namespace platform
