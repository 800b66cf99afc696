// Objects shared by every library of the process, by kind and key, with a count of their users.
#include "platform/process_shares.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace {

// Keeps a process-wide table of objects under a kind and a key, each with a user count, guarded by
// one mutex. A library looks with ProcessShareFind and, on null, builds its own object and hands
// it to ProcessShareOffer; both add a user. ProcessShareRelease takes one away, and its TRUE tells
// the last user that the entry is gone. The table does not destroy the objects.
struct Entry {
  std::string kind;
  std::string key;
  void* object = nullptr;
  size_t users = 0;
};

struct Shares {
  std::mutex lock;
  std::vector<Entry> entries;  // a few at most: a linear search is the cheapest
};

Shares& TheShares() {
  static Shares* shares = new Shares();  // never torn down: libraries may release after static destruction
  return *shares;
}

// The caller holds the lock, and the pointer is good until entries changes. Sizes are compared
// first so that memcmp stays in bounds.
Entry* FindEntry(Shares& s, const char* kind, const void* key, size_t keySize) {
  const size_t kindSize = std::strlen(kind);
  for (Entry& e : s.entries)
    if (e.kind.size() == kindSize && e.key.size() == keySize && std::memcmp(e.kind.data(), kind, kindSize) == 0 &&
        (keySize == 0 || std::memcmp(e.key.data(), key, keySize) == 0))
      return &e;
  return nullptr;
}

bool ValidName(const char* kind, const void* key, size_t keySize) { return kind && (key || keySize == 0); }

}  // namespace

void* WINAPI ProcessShareFind(const char* kind, const void* key, size_t keySize) {
  if (!ValidName(kind, key, keySize)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Shares& s = TheShares();
  std::lock_guard<std::mutex> hold(s.lock);
  Entry* e = FindEntry(s, kind, key, keySize);
  if (!e) return nullptr;
  ++e->users;
  return e->object;
}

void* WINAPI ProcessShareOffer(const char* kind, const void* key, size_t keySize, void* object) {
  if (!ValidName(kind, key, keySize) || !object) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Shares& s = TheShares();
  std::lock_guard<std::mutex> hold(s.lock);
  // Another library may have offered first; the caller then gets that object, not its own, and
  // must compare the two.
  if (Entry* e = FindEntry(s, kind, key, keySize)) {
    ++e->users;
    return e->object;
  }
  try {
    Entry e;
    e.kind.assign(kind);
    e.key.assign(static_cast<const char*>(key), keySize);
    e.object = object;
    e.users = 1;
    s.entries.push_back(std::move(e));
  } catch (...) {
    // Not held: the caller keeps its object to itself.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return object;
}

BOOL WINAPI ProcessShareRelease(void* object) {
  Shares& s = TheShares();
  std::lock_guard<std::mutex> hold(s.lock);
  for (size_t i = 0; i < s.entries.size(); ++i) {
    Entry& e = s.entries[i];
    // A null object matches no entry and ends in the error below.
    if (e.object != object || !object) continue;
    if (--e.users > 0) return FALSE;
    s.entries.erase(s.entries.begin() + static_cast<std::ptrdiff_t>(i));
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

size_t WINAPI ProcessShareUsers(const void* object) {
  Shares& s = TheShares();
  std::lock_guard<std::mutex> hold(s.lock);
  for (const Entry& e : s.entries)
    if (e.object == object && object) return e.users;
  return 0;
}
