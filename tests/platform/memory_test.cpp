// Global/Local/Heap blocks: fixed and moveable semantics, stale handles, the live counter and failure injection.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Tests must free what they allocate: TearDown compares the live block count with the one SetUp
// took. Injected failures are reset first, so that a test which stopped early doesn't make the
// next one's allocations fail.
class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { live_ = platform::LiveAllocationCount(); }
  void TearDown() override {
    platform::ResetAllocationFailures();
    EXPECT_EQ(platform::LiveAllocationCount(), live_) << "a block leaked";
  }
  size_t live_ = 0;
};

TEST_F(MemoryTest, FixedAndMoveableBlocks) {
  HGLOBAL fixed = GlobalAlloc(GPTR, 16);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalLock(fixed), fixed);  // a fixed block is its own pointer
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<BYTE*>(fixed)[i], 0);
  EXPECT_EQ(GlobalSize(fixed), 16u);

  HGLOBAL moveable = GlobalAlloc(GHND, 8);
  ASSERT_NE(moveable, nullptr);
  // The lock count goes to 1, then to 2 with the second GlobalLock, and the low byte of
  // GlobalFlags holds it. The three unlocks then leave 1 (true), leave 0 (false with NO_ERROR) and
  // find nothing locked (false with ERROR_NOT_LOCKED), so false alone doesn't mean failure.
  BYTE* p = static_cast<BYTE*>(GlobalLock(moveable));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), moveable);
  EXPECT_EQ(GlobalHandle(p), moveable);
  EXPECT_EQ(GlobalLock(moveable), p);
  EXPECT_EQ(GlobalFlags(moveable) & 0xFF, 2u);
  EXPECT_TRUE(GlobalUnlock(moveable));  // still locked once
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GlobalUnlock(moveable));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GlobalUnlock(moveable));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

  // A moveable block counts once, although its handle and its data have different addresses.
  EXPECT_EQ(platform::LiveAllocationCount(), live_ + 2);
  EXPECT_EQ(GlobalFree(fixed), nullptr);
  EXPECT_EQ(GlobalFree(moveable), nullptr);
}

TEST_F(MemoryTest, StaleAndForeignHandlesAreRefused) {
  HLOCAL h = LocalAlloc(LPTR, 4);
  ASSERT_NE(h, nullptr);
  // The free functions answer null on success and the handle itself on refusal, so
  // GlobalFree(nullptr) returning null below is a success.
  EXPECT_EQ(LocalFree(h), nullptr);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LocalFree(h), h);  // freeing twice is refused, not done
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // An address no allocator gave out: free, size and lock must each refuse it.
  int onStack = 0;
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GlobalFree(&onStack), &onStack);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalSize(&onStack), 0u);
  EXPECT_EQ(GlobalLock(&onStack), nullptr);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GlobalReAlloc(h, 8, GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, &onStack));
}

TEST_F(MemoryTest, ReallocationKeepsContentsAndClearsTheNewTail) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(h), "abcd", 4);
  GlobalUnlock(h);
  // The zero flag clears the added bytes 4 to 4095; the first four keep abcd.
  ASSERT_EQ(GlobalReAlloc(h, 4096, GMEM_ZEROINIT), h);  // moveable: same handle
  BYTE* p = static_cast<BYTE*>(GlobalLock(h));
  EXPECT_EQ(GlobalHandle(p), h);  // its data moved: the handle is found from the new address
  EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
  EXPECT_EQ(p[4], 0);
  EXPECT_EQ(p[4095], 0);
  EXPECT_EQ(GlobalSize(h), 4096u);
  // A locked moveable block cannot move.
  SetLastError(0xdeadbeef);
  // The lock taken for p is still held here. The refusal leaves the block as it was, so h is still
  // unlocked and freed below.
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  GlobalUnlock(h);
  GlobalFree(h);

  // A fixed block grows in place or, with GMEM_MOVEABLE, to a new address.
  HLOCAL f = LocalAlloc(LMEM_FIXED, 8);
  std::memcpy(f, "12345678", 8);
  // Without the moveable flag this growth from 8 to 4096 bytes is refused and f stays valid for
  // the next call. Once that call succeeds g takes the place of f, so just g is freed.
  EXPECT_EQ(LocalReAlloc(f, 4096, 0), nullptr);
  HLOCAL g = LocalReAlloc(f, 4096, LMEM_MOVEABLE | LMEM_ZEROINIT);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(std::memcmp(g, "12345678", 8), 0);
  EXPECT_EQ(static_cast<BYTE*>(g)[8], 0);
  EXPECT_EQ(LocalSize(g), 4096u);
  LocalFree(g);

  LPVOID heap = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 10);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, heap), 10u);
  heap = HeapReAlloc(GetProcessHeap(), 0, heap, 100);
  ASSERT_NE(heap, nullptr);
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, heap));
}

// Large zeroed blocks are zero even where the heap hands out memory a freed block held; they grow, shrink and
// move with their contents, fixed or moveable.
void CheckLargeZeroedBlocks() {
  for (SIZE_T kLarge : {SIZE_T{128 * 1024 - 1}, SIZE_T{128 * 1024}, SIZE_T{137 * 1024 + 3}, SIZE_T{700 * 1024}})
    for (int round = 0; round < 2; ++round) {
      // Fills and frees a block of the same size first, so that memory the heap reuses would show
      // as 0xAB if it weren't cleared.
      LPVOID dirty = HeapAlloc(GetProcessHeap(), 0, kLarge);
      ASSERT_NE(dirty, nullptr);
      std::memset(dirty, 0xAB, kLarge);
      ASSERT_TRUE(HeapFree(GetProcessHeap(), 0, dirty));

      auto* zeroed = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kLarge));
      ASSERT_NE(zeroed, nullptr);
      EXPECT_EQ(HeapSize(GetProcessHeap(), 0, zeroed), kLarge);
      SIZE_T nonZero = 0;
      for (SIZE_T i = 0; i < kLarge; ++i) nonZero += zeroed[i] != 0;
      EXPECT_EQ(nonZero, 0u);
      // Marks the last old byte: after doubling it must still be 7, and the last new byte 0. For
      // 128 * 1024 - 1 the doubling also crosses the 128 KB limit.
      zeroed[kLarge - 1] = 7;
      zeroed = static_cast<BYTE*>(HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, zeroed, 2 * kLarge));
      ASSERT_NE(zeroed, nullptr);
      EXPECT_EQ(zeroed[kLarge - 1], 7);
      EXPECT_EQ(zeroed[2 * kLarge - 1], 0);
      EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, zeroed));
    }
  constexpr SIZE_T kLarge = 700 * 1024;
  HGLOBAL moveable = GlobalAlloc(GHND, kLarge);
  ASSERT_NE(moveable, nullptr);
  auto* p = static_cast<BYTE*>(GlobalLock(moveable));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0] | p[kLarge / 2] | p[kLarge - 1], 0);
  p[10] = 3;
  GlobalUnlock(moveable);
  // No zero flag is given, so the check covers old contents alone. The block must be locked again,
  // because its data may have moved while the handle stayed the same.
  ASSERT_EQ(GlobalReAlloc(moveable, 3 * kLarge, GMEM_MOVEABLE), moveable);
  p = static_cast<BYTE*>(GlobalLock(moveable));
  EXPECT_EQ(p[10], 3);
  GlobalUnlock(moveable);
  EXPECT_EQ(GlobalFree(moveable), nullptr);
}

// Zeroed blocks from 128 KB on are mappings of their own; one byte less comes from the heap and is cleared there.
TEST_F(MemoryTest, LargeZeroedBlocks) { CheckLargeZeroedBlocks(); }

TEST_F(MemoryTest, FailureInjection) {
  // Counts from this call: the first allocation works, the second fails once and the third works
  // again.
  platform::FailNthAllocation(2);
  HGLOBAL first = GlobalAlloc(GPTR, 8);
  SetLastError(0xdeadbeef);
  HGLOBAL second = GlobalAlloc(GPTR, 8);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  HGLOBAL third = GlobalAlloc(GPTR, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  GlobalFree(first);
  GlobalFree(third);

  // Unlike the counted failure this one lasts until it is switched off, and it reaches the local,
  // heap and COM task allocators alike.
  platform::FailAllAllocations(true);
  EXPECT_EQ(LocalAlloc(LPTR, 1), nullptr);
  EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, 1), nullptr);
  EXPECT_EQ(CoTaskMemAlloc(1), nullptr);
  platform::FailAllAllocations(false);
  HLOCAL ok = LocalAlloc(LPTR, 1);
  EXPECT_NE(ok, nullptr);
  LocalFree(ok);
}

TEST_F(MemoryTest, ModifyIsNotOffered) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MODIFY), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
  GlobalFree(h);
}

TEST(MemoryHelpers, SecureZeroAndFriends) {
  BYTE key[8];
  FillMemory(key, sizeof key, 0xAB);
  EXPECT_EQ(key[7], 0xAB);
  SecureZeroMemory(key, sizeof key);
  for (BYTE b : key) EXPECT_EQ(b, 0);
  BYTE copy[8];
  CopyMemory(copy, "abcdefgh", 8);
  // Clears just the first half, so the compare also shows that ZeroMemory keeps to its length.
  ZeroMemory(copy, 4);
  EXPECT_EQ(std::memcmp(copy, "\0\0\0\0efgh", 8), 0);
}

}  // namespace
