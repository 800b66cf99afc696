// Objects shared by the libraries of a process: found by kind and key, counted, handed back for freeing once.
#include <gtest/gtest.h>
#include <platform/errors.h>
#include <platform/process_shares.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ProcessShares, FoundByKindAndKeyAndFreedByTheLastUser) {
  int a = 0, b = 0, c = 0;
  const char key[] = {'k', 0, 'x'};  // keys are bytes: a zero inside counts
  EXPECT_EQ(ProcessShareFind("shares-test", key, sizeof(key)), nullptr);
  EXPECT_EQ(ProcessShareOffer("shares-test", key, sizeof(key), &a), &a);
  // The same name: the first object, one more user; the second offer is not held.
  EXPECT_EQ(ProcessShareOffer("shares-test", key, sizeof(key), &b), &a);
  EXPECT_EQ(ProcessShareFind("shares-test", key, sizeof(key)), &a);
  EXPECT_EQ(ProcessShareUsers(&a), 3u);
  EXPECT_EQ(ProcessShareUsers(&b), 0u);
  // Other names: another kind, a key differing in a byte after the zero, a shorter key, no key.
  const char other[] = {'k', 0, 'y'};
  struct Name {
    const char* kind;
    const void* key;
    size_t size;
  };
  const Name names[] = {{"shares-test2", key, sizeof(key)},
                        {"shares-test", other, sizeof(other)},
                        {"shares-test", key, 2},
                        {"shares-test", nullptr, 0}};
  for (const Name& n : names) EXPECT_EQ(ProcessShareFind(n.kind, n.key, n.size), nullptr) << n.kind << " " << n.size;
  EXPECT_EQ(ProcessShareOffer("shares-test", nullptr, 0, &c), &c);
  EXPECT_EQ(ProcessShareFind("shares-test", nullptr, 0), &c);
  // Only the last release hands the object back.
  EXPECT_FALSE(ProcessShareRelease(&a));
  EXPECT_FALSE(ProcessShareRelease(&a));
  EXPECT_TRUE(ProcessShareRelease(&a));
  EXPECT_EQ(ProcessShareUsers(&a), 0u);
  EXPECT_EQ(ProcessShareFind("shares-test", key, sizeof(key)), nullptr);
  EXPECT_FALSE(ProcessShareRelease(&c));
  EXPECT_TRUE(ProcessShareRelease(&c));
}

TEST(ProcessShares, ForeignObjectsAndMissingNamesAreRefused) {
  int a = 0;
  SetLastError(0);
  EXPECT_FALSE(ProcessShareRelease(&a));  // never held: nothing to free
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(ProcessShareRelease(nullptr));
  EXPECT_EQ(ProcessShareFind(nullptr, "k", 1), nullptr);
  EXPECT_EQ(ProcessShareFind("shares-foreign", nullptr, 3), nullptr);
  EXPECT_EQ(ProcessShareOffer("shares-foreign", "k", 1, nullptr), nullptr);
  EXPECT_EQ(ProcessShareOffer(nullptr, "k", 1, &a), nullptr);
  EXPECT_EQ(ProcessShareUsers(&a), 0u);
}

// Threads that each find nothing, build and offer: one object is held, every thread gets it, and it comes back
// for freeing exactly once.
TEST(ProcessShares, RacingOffersAgreeOnOneObject) {
  constexpr int kThreads = 8;
  std::vector<int> built(kThreads, 0);
  std::vector<void*> got(kThreads, nullptr);
  std::atomic<int> ready{0}, freed{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      void* o = ProcessShareFind("shares-race", "r", 1);
      if (!o) o = ProcessShareOffer("shares-race", "r", 1, &built[i]);
      got[i] = o;
    });
  for (std::thread& t : threads) t.join();
  for (void* o : got) EXPECT_EQ(o, got[0]);
  EXPECT_EQ(ProcessShareUsers(got[0]), static_cast<size_t>(kThreads));
  threads.clear();
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      if (ProcessShareRelease(got[i])) freed.fetch_add(1);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(freed.load(), 1);
  EXPECT_EQ(ProcessShareUsers(got[0]), 0u);
}

}  // namespace
