/*
 * Checks that the last-error value set on one thread is neither seen nor overwritten by another
 * thread.
 */
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <thread>

TEST(LastError, IsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD other = 0xdeadbeef;
  std::thread t([&] {
    other = GetLastError();
    SetLastError(ERROR_MORE_DATA);
  });
  t.join();
  EXPECT_EQ(other, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}
