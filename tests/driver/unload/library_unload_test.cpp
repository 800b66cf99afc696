// Each code library can be loaded and freed again and again without leaving its process-wide records
// behind: after each unload, LeakSanitizer finds nothing the library allocated. (Once the library's
// image is unmapped, anything only it still pointed to counts as leaked.)
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <string>

#include "test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define TN47_HAVE_LSAN 1
#endif

namespace {

class LibraryUnload : public ::testing::TestWithParam<const char*> {};

TEST_P(LibraryUnload, LoadedAndFreedTwiceLeavesNoLeak) {
#ifndef TN47_HAVE_LSAN
  GTEST_SKIP() << "needs a build with the address sanitizer";
#else
  // Anything already unreachable would hide what the library leaves: start from a clean process.
  ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the test process leaked before the library was loaded";
  const std::u16string path = (tn47test::DriverDir() / GetParam()).u16string();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    HMODULE lib = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
    ASSERT_NE(lib, nullptr) << GetLastError();
    ASSERT_TRUE(FreeLibrary(lib));
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "see the leak report above";
  }
#endif
}

// The device library reads the model's description at attach; the render and UI plug-ins build their
// own tables from it too.
INSTANTIATE_TEST_SUITE_P(CodeLibraries, LibraryUnload,
                         ::testing::Values("TRAXQELD.DLL", "TRAXQELG.DLL", "TRAXQELC.DLL", "TRAXQELU.DLL"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param, 8); });

}  // namespace
