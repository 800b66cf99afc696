// Texts of a description file read at their first reader instead of at the load that names the file.
//
// The loader names its file (Later); the texts are read from it when a reader first asks (BeforeReading), when
// the loader lets the file go (LetGoOf), or when texts of another file are loaded or named: texts waiting for an
// earlier file are read first, as if read when they were named. Only a file held in memory waits (it is read
// from any thread without moving a file position); the loader keeps it open, unchanged, while WaitsFor answers
// true. Read is the function that reads the texts from a file; it runs under the lock.
//
// All zero at start (no constructor runs, nothing is relocated): an object of this kind sits in zeroed data.
#pragma once

#include <atomic>
#include <mutex>

#include "vdf_file.h"

template <void (*Read)(VdfFile*)>
class TextsReadLater {
 public:
  // Reads the file's texts now (after those still waiting for an earlier file).
  void Load(VdfFile* file) {
    if (!file) return;
    std::lock_guard<std::mutex> hold(lock_);
    ReadWaiting();
    Read(file);
  }

  // Names the file whose texts are read at the first reader; a file not held in memory is read at once.
  void Later(VdfFile* file) {
    if (!file) return;
    if (!file->pBuffer) return Load(file);
    std::lock_guard<std::mutex> hold(lock_);
    if (later_ != file) ReadWaiting();
    later_ = file;
    any_.store(true, std::memory_order_release);
  }

  bool WaitsFor(const VdfFile* file) {
    if (!file || !any_.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> hold(lock_);
    return later_ == file;
  }

  // Reads now what was still to be read from the file (the loader is about to close it).
  void LetGoOf(const VdfFile* file) {
    if (!file || !any_.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> hold(lock_);
    if (later_ == file) ReadWaiting();
  }

  // Before a reader looks at the texts: reads those still waiting. Without a file waiting, no lock is taken.
  void BeforeReading() {
    if (!any_.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> hold(lock_);
    ReadWaiting();
  }

  // Forgets the file still waiting, unread, and runs then() under the same lock (the texts are freed there).
  template <class Then>
  void Forget(Then then) {
    std::lock_guard<std::mutex> hold(lock_);
    later_ = nullptr;
    any_.store(false, std::memory_order_release);
    then();
  }

 private:
  // Under lock_.
  void ReadWaiting() {
    if (!later_) return;
    VdfFile* file = later_;
    later_ = nullptr;
    Read(file);
    any_.store(false, std::memory_order_release);
  }

  std::mutex lock_;
  VdfFile* later_ = nullptr;
  std::atomic<bool> any_{false};  // whether a file waits, read without taking the lock
};
