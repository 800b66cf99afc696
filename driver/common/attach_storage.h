// Zeroed storage for the tables a library builds when it attaches, taken from the process heap instead of the
// library's .bss.
//
// Each page of .bss costs a fault on its first write. A program that prepared its start-up heap
// (platform_startup) has the first 2 MB of its heap on one huge page mapped at its first allocation, so tables
// written there at attach cost no fault at all; in other programs a heap block costs what .bss would. The
// storage is freed when the library unloads. When the heap has none to give, a static area (zero, never
// touched otherwise) serves instead, so a table always has its room.
#pragma once

// Marks zeroed data a process normally never touches (the fallback areas below, tables of dialogs): placed
// after the library's other zeroed data, so that these large areas do not stand between the small variables
// written at attach and spread them over more pages.
#if defined(__GNUC__) && !defined(__clang__)
#define COLD_ZEROED_DATA __attribute__((section(".lbss")))
#else
#define COLD_ZEROED_DATA
#endif

// Marks a small zero-initialised variable that every library writes when it attaches: placed with the library's
// initialised data, whose few pages are written at loading anyway (the loader's relocations and the zeroed end of
// the last page read from the file), instead of in .bss, where its first write would cost a page of its own.
#if defined(__GNUC__)
#define ATTACH_WRITTEN_DATA __attribute__((section(".data")))
#else
#define ATTACH_WRITTEN_DATA
#endif

#include <cxxabi.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// The handle of the image this code is linked into (each library and program has its own, hidden).
extern "C" void* __dso_handle __attribute__((visibility("hidden")));

// Has fn(arg) called when this image unloads, or at the process's exit for an image that stays: what the
// destructor of a static object does, but registered only when there is something to undo. A static object with
// a destructor is registered when the image starts and read at the exit of every process, used or not: a page of
// zeroed data the process never wrote costs a fault then, and the destructor's code another.
inline void CallAtImageExit(void (*fn)(void*), void* arg) { __cxxabiv1::__cxa_atexit(fn, arg, &__dso_handle); }

// The heap block of a storage, given back by one function of the image at its end (AttachStorage).
class AttachStorageBlock {
 protected:
  constexpr AttachStorageBlock() = default;
  // Holds the block (null: none) and has it given back when the image ends.
  void Hold(void* block) {
    if (!block) return;
    block_ = block;
    CallAtImageExit(&Release, this);
  }
  // At the image's end: the block back to the heap, and the storage as if never taken.
  static void Release(void* self);

  void* block_ = nullptr;  // the heap block, null when taken from the static area or never
  void* at_ = nullptr;     // the storage answered: the block or the static area
};

inline void AttachStorageBlock::Release(void* self) {
  auto* storage = static_cast<AttachStorageBlock*>(self);
  std::free(storage->block_);
  storage->block_ = nullptr;
  storage->at_ = nullptr;
}

// An AttachStorage is a static object (of a library, or of a program that links a library's code): its heap block
// is given back when the image unloads or the process exits, registered when it is first taken (CallAtImageExit),
// so a storage a process never takes costs nothing then. It has no destructor of its own and never lives on the
// stack.
template <typename T>
class AttachStorage : private AttachStorageBlock {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>,
                "zeroed bytes are the rows' starting value");

 public:
  constexpr AttachStorage() = default;
  AttachStorage(const AttachStorage&) = delete;
  AttachStorage& operator=(const AttachStorage&) = delete;

  // The storage of count objects, zero when first taken: from the heap at the first call, else fallback (static
  // storage of at least count objects). Later calls answer the same storage (count is that of the first call).
  T* Take(size_t count, T* fallback) {
    if (!at_) Place(count <= kMostCount ? std::calloc(count, sizeof(T)) : nullptr, fallback);
    return Get();
  }
  // The same, its first contents undefined instead of zeros (the fallback is zero): for storage whose every
  // object the caller writes before it is read, where zeroing it first would only write each page twice.
  T* TakeUnzeroed(size_t count, T* fallback) {
    if (!at_) Place(count <= kMostCount ? std::malloc(count * sizeof(T)) : nullptr, fallback);
    return Get();
  }
  // The same, its first contents a copy of source (count objects) instead of zeros.
  T* TakeCopyOf(const T* source, size_t count, T* fallback) {
    if (!at_) {
      Place(count <= kMostCount ? std::malloc(count * sizeof(T)) : nullptr, fallback);
      std::memcpy(at_, source, count * sizeof(T));
    }
    return Get();
  }
  // A whole table of N rows, its first contents a copy of source; fallback a static table of the same size.
  template <size_t N>
  T (&TakeCopyOf(const T (&source)[N], T (&fallback)[N]))[N] {
    return *reinterpret_cast<T(*)[N]>(TakeCopyOf(source, N, fallback));
  }
  // The storage when taken, else null.
  T* Get() const { return static_cast<T*>(at_); }

 private:
  // No table takes a gigabyte: a larger count is a wrong request, served by the fallback rather than asked of
  // the heap (where its size could overflow).
  static constexpr size_t kMostCount = (size_t{1} << 30) / sizeof(T);

  void Place(void* block, T* fallback) {
    at_ = block ? block : static_cast<void*>(fallback);
    Hold(block);
  }
};
