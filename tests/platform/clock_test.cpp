// The clock: FILETIME/SYSTEMTIME arithmetic and the fixed clock tests rely on.
#include <gtest/gtest.h>
#include <platform/win32.h>

namespace {

SYSTEMTIME Make(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
  SYSTEMTIME st{};
  st.wYear = y;
  st.wMonth = mo;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  st.wSecond = s;
  st.wMilliseconds = ms;
  return st;
}

// Joins the halves by value instead of casting the pointer, since FILETIME is only guaranteed the
// alignment of its 32-bit members.
ULONGLONG AsU64(const FILETIME& ft) { return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

class ClockTest : public ::testing::Test {
 protected:
  // The fixed clocks and the local offset outlive a test, so they are put back here, where a
  // failed ASSERT that leaves the test body early cannot skip it.
  void TearDown() override {
    platform::SetFixedSystemTime(nullptr);
    platform::SetFixedTickCount(nullptr);
    platform::ClearLocalTimeOffset();
  }
};

// FILETIME counts 100 ns units from 1601-01-01, so 1970 is 11644473600 seconds times 10^7. Make
// leaves wDayOfWeek at 0; the way back must work it out, with Sunday as 0.
TEST_F(ClockTest, FileTimeAndSystemTimeConvertBothWays) {
  struct Case {
    SYSTEMTIME st;
    ULONGLONG ft;
    WORD dayOfWeek;
  } cases[] = {
      {Make(1601, 1, 1), 0, 1},
      {Make(1970, 1, 1), 116444736000000000ull, 4},
      {Make(2000, 2, 29, 12, 30, 15, 250), 125963010152500000ull, 2},
      {Make(2026, 12, 14, 8, 0, 0), 134417088000000000ull, 1},
  };
  for (const auto& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ(AsU64(ft), c.ft) << c.st.wYear;
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMinute, c.st.wMinute);
    EXPECT_EQ(back.wSecond, c.st.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.st.wYear;
  }
  // One fault each: 29 February in a common year, a date before the FILETIME epoch, month 13 and
  // hour 24.
  SYSTEMTIME bad[] = {Make(2023, 2, 29), Make(1600, 12, 31), Make(2024, 13, 1), Make(2024, 1, 1, 24)};
  for (const auto& b : bad) {
    FILETIME ft;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SystemTimeToFileTime(&b, &ft));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST_F(ClockTest, FixedClockIsAnsweredAndMovesOnlyWhenAdvanced) {
  SYSTEMTIME fixed = Make(2024, 12, 31, 20, 15, 0, 500);
  platform::SetFixedSystemTime(&fixed);
  // The offset is in minutes: 20:15 plus 540 is 05:15 on 1 January.
  platform::SetLocalTimeOffset(540);  // UTC+9: already the next day, and the next year
  SYSTEMTIME st, local;
  GetSystemTime(&st);
  EXPECT_EQ(st.wYear, 2024);
  EXPECT_EQ(st.wHour, 20);
  EXPECT_EQ(st.wMilliseconds, 500);
  EXPECT_EQ(st.wDayOfWeek, 2);
  GetLocalTime(&local);
  EXPECT_EQ(local.wYear, 2025);
  EXPECT_EQ(local.wMonth, 1);
  EXPECT_EQ(local.wDay, 1);
  EXPECT_EQ(local.wHour, 5);
  // Real time passes here, yet the fixed time must stay at 20:15:00.500.
  Sleep(20);
  GetSystemTime(&st);
  EXPECT_EQ(st.wMinute, 15);
  EXPECT_EQ(st.wMilliseconds, 500);
  // The step is in milliseconds, so this is one minute, and the FILETIME reading below must agree
  // with the SYSTEMTIME one.
  platform::AdvanceFixedClock(60 * 1000);
  GetSystemTime(&st);
  EXPECT_EQ(st.wMinute, 16);
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  FILETIME expected;
  SYSTEMTIME later = Make(2024, 12, 31, 20, 16, 0, 500);
  SystemTimeToFileTime(&later, &expected);
  EXPECT_EQ(CompareFileTime(&ft, &expected), 0);

  // Starts 16 ticks below 2^32, so that a step of 32 carries into the upper half and leaves 0x10
  // in the lower.
  ULONGLONG ticks = 0xFFFFFFF0ull;
  platform::SetFixedTickCount(&ticks);
  EXPECT_EQ(GetTickCount64(), ticks);
  platform::AdvanceFixedClock(0x20);
  EXPECT_EQ(GetTickCount64(), 0x100000010ull);
  EXPECT_EQ(GetTickCount(), 0x10u);  // the 32-bit count wraps as on the platform

  platform::SetFixedSystemTime(nullptr);
  platform::SetFixedTickCount(nullptr);
  GetSystemTime(&st);
  EXPECT_GE(st.wYear, 2024);
  ULONGLONG t1 = GetTickCount64();
  Sleep(15);
  // The bound is below the 15 ms slept, which leaves room for a coarse tick.
  EXPECT_GE(GetTickCount64() - t1, 10u);
}

}  // namespace
