// The switch that makes the store's or the spool files' writes fail as on a full disk
// (platform/store_control.h).
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/store_control.h"
#include "store_internal.h"

namespace platform::store {
namespace {

std::atomic<DWORD> g_full{0};

// Once per process: TN47_DISK_FULL lists the parts ("store", "spool", comma-separated).
void ReadEnvironment() {
  static const bool read = [] {
    const char* text = std::getenv("TN47_DISK_FULL");
    if (!text || !*text) return true;
    DWORD parts = 0;
    if (std::strstr(text, "store")) parts |= kPlatformDiskFullStore;
    if (std::strstr(text, "spool")) parts |= kPlatformDiskFullSpool;
    g_full = parts;
    return true;
  }();
  (void)read;
}

}  // namespace

bool DiskFull(DWORD part) {
  ReadEnvironment();
  return (g_full.load(std::memory_order_relaxed) & part) != 0;
}

}  // namespace platform::store

void PlatformSetDiskFull(DWORD parts) {
  platform::store::ReadEnvironment();
  platform::store::g_full = parts;
}
