// The switch that ends the process after its n-th committed store write (platform/store_control.h).
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/store_control.h"
#include "store_internal.h"

namespace platform::store {
namespace {

std::atomic<unsigned> g_left{0};  // writes until the end; 0 off

// Once per process (a local static's guard: unlike the C library's once, it makes no system call when done).
void ReadEnvironment() {
  static const bool read = [] {
    const char* text = std::getenv("TN47_STORE_END_AFTER_WRITES");
    if (!text || !*text) return true;
    char* end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 10);
    if (end && !*end && n > 0 && n < 1000000) g_left = static_cast<unsigned>(n);
    return true;
  }();
  (void)read;
}

}  // namespace

void NoteCommittedWrite() {
  ReadEnvironment();
  unsigned left = g_left.load();
  while (left > 0 && !g_left.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 1) ::_exit(kPlatformStoreEndedExitCode);
}

}  // namespace platform::store

void PlatformStoreEndProcessAfterWrites(unsigned n) {
  platform::store::ReadEnvironment();
  platform::store::g_left = n;
}
