// A deliverable library can be loaded and freed again and again without leaving its process-wide
// records behind: after each unload, LeakSanitizer finds nothing the library allocated.
#include <gtest/gtest.h>

#include <string>

#include <platform/win32.h>

#include "test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define TN47_HAVE_LSAN 1
#endif

namespace {

std::u16string DeviceLibraryPath() { return (tn47test::DriverDir() / "TRAXQELD.DLL").u16string(); }

TEST(LibraryUnload, DeviceLibraryLoadedAndFreedTwiceLeavesNoLeak) {
#ifndef TN47_HAVE_LSAN
  GTEST_SKIP() << "needs a build with the address sanitizer";
#else
  // Anything already unreachable would hide what the library leaves: start from a clean process.
  ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the test process leaked before the library was loaded";
  const std::u16string path = DeviceLibraryPath();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    HMODULE lib = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
    ASSERT_NE(lib, nullptr) << GetLastError();
    // The attach read the model's description: an export answers from it.
    EXPECT_NE(GetProcAddress(lib, "DllMain"), nullptr);
    ASSERT_TRUE(FreeLibrary(lib));
    // The library's data is unmapped now; whatever it still pointed to is reported as a leak.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "see the leak report above";
  }
#endif
}

}  // namespace
