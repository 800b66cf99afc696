/*
 * Pins down two small Win32 calls of the platform layer: how MulDiv rounds and reports failure,
 * and which handles CloseHandle accepts.
 */
#include <gtest/gtest.h>
#include <platform/win32.h>

// 10*1/4 is 2.5 and gives 3; 0x40000000*4 is 2^32, too big for an int, so it gives -1, as a zero
// divisor does.
TEST(MulDiv, RoundsHalfAwayFromZeroAndRefusesOverflow) {
  struct Case {
    int n, num, den, want;
  } cases[] = {
      {2970, 4200, 2970, 4200},
      {10, 1, 4, 3},
      {-10, 1, 4, -3},
      {10, -1, 4, -3},
      {5, 1, 2, 3},
      {-5, 1, 2, -3},
      {7, 1, 3, 2},
      {1, 1, 0, -1},
      {0x40000000, 4, 1, -1},
      {0x7fffffff, 1, 1, 0x7fffffff},
      {-0x7fffffff - 1, 1, 1, -0x7fffffff - 1},
      {100, 4200 - 86, 2970 - 86, 143},
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.want) << c.n << "*" << c.num << "/" << c.den;
}

TEST(CloseHandle, PseudoHandlesCloseAndUnknownHandlesFail) {
  EXPECT_TRUE(CloseHandle(GetCurrentThread()));
  EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x12345670)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}
