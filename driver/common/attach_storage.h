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

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

template <typename T>
class AttachStorage {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>,
                "zeroed bytes are the rows' starting value");

 public:
  constexpr AttachStorage() = default;
  AttachStorage(const AttachStorage&) = delete;
  AttachStorage& operator=(const AttachStorage&) = delete;
  ~AttachStorage() {
    if (owned_) std::free(at_);
  }

  // The storage of count objects, zero when first taken: from the heap at the first call, else fallback (static
  // storage of at least count objects). Later calls answer the same storage (count is that of the first call).
  T* Take(size_t count, T* fallback) {
    if (!at_) {
      at_ = count <= kMostCount ? static_cast<T*>(std::calloc(count, sizeof(T))) : nullptr;
      owned_ = at_ != nullptr;
      if (!at_) at_ = fallback;
    }
    return at_;
  }
  // The same, its first contents a copy of source (count objects) instead of zeros.
  T* TakeCopyOf(const T* source, size_t count, T* fallback) {
    if (!at_) {
      at_ = count <= kMostCount ? static_cast<T*>(std::malloc(count * sizeof(T))) : nullptr;
      owned_ = at_ != nullptr;
      if (!at_) at_ = fallback;
      std::memcpy(static_cast<void*>(at_), source, count * sizeof(T));
    }
    return at_;
  }
  // The storage when taken, else null.
  T* Get() const { return at_; }

 private:
  // No table takes a gigabyte: a larger count is a wrong request, served by the fallback rather than asked of
  // the heap (where its size could overflow).
  static constexpr size_t kMostCount = (size_t{1} << 30) / sizeof(T);
  T* at_ = nullptr;
  bool owned_ = false;
};
