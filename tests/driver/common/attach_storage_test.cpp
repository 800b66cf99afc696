// Storage of the tables a library builds at attach: zero (or the given copy) when first taken, the same storage
// at every later call, and the static area for a request the heap is not asked (never freed as if it were the
// heap's: the sanitizer build reports a wrong free or a leak of the heap block); a heap block given back when the
// image ends, the static area never.
#include "attach_storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

struct Row {
  int32_t id;
  char key[28];
};

TEST(AttachStorage, FirstTakeDecidesTheStorageAndItsContents) {
  enum class Kind { kZeroed, kCopy, kUnzeroed };
  struct Case {
    const char* what;
    size_t count;  // rows asked for; a count larger than any table falls back
    Kind kind;
    bool fromHeap;
  };
  constexpr size_t kTooMany = std::numeric_limits<size_t>::max() / sizeof(Row);  // its bytes would overflow
  const Case cases[] = {
      {"zeroed rows from the heap", 4, Kind::kZeroed, true},
      {"a copy in the heap", 4, Kind::kCopy, true},
      {"unzeroed rows from the heap", 4, Kind::kUnzeroed, true},
      {"zeroed rows, too many", kTooMany, Kind::kZeroed, false},
      {"zeroed rows, a gigabyte", (size_t{1} << 30) / sizeof(Row) + 1, Kind::kZeroed, false},
      {"unzeroed rows, too many: the zero static area", kTooMany, Kind::kUnzeroed, false},
  };
  const Row source[4] = {{1, "one"}, {2, "two"}, {3, "three"}, {4, "four"}};
  // Storage is static (it is given back when the image ends): one per case.
  static AttachStorage<Row> storages[std::size(cases)];
  static Row fallbacks[std::size(cases)][4];
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    Row(&fallback)[4] = fallbacks[i];
    AttachStorage<Row>& storage = storages[i];
    EXPECT_EQ(storage.Get(), nullptr);
    Row* rows = c.kind == Kind::kCopy       ? storage.TakeCopyOf(source, c.count, fallback)
                : c.kind == Kind::kUnzeroed ? storage.TakeUnzeroed(c.count, fallback)
                                            : storage.Take(c.count, fallback);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows == fallback, !c.fromHeap);
    // Unzeroed rows from the heap hold whatever the heap gave: only the caller's writes are defined.
    for (size_t i = 0; i < 4 && !(c.kind == Kind::kUnzeroed && c.fromHeap); ++i) {
      if (c.kind == Kind::kCopy) {
        EXPECT_EQ(rows[i].id, source[i].id);
        EXPECT_STREQ(rows[i].key, source[i].key);
      } else {
        EXPECT_EQ(rows[i].id, 0);
        EXPECT_EQ(rows[i].key[0], 0);
      }
    }
    rows[0].id = 99;
    EXPECT_EQ(storage.Take(1, nullptr), rows) << "later calls answer the first storage";
    EXPECT_EQ(storage.TakeCopyOf(source, 1, nullptr), rows);
    EXPECT_EQ(storage.TakeUnzeroed(1, nullptr), rows);
    EXPECT_EQ(storage.Get(), rows);
    EXPECT_EQ(rows[0].id, 99) << "and leave its rows as they are";
  }
}

// What the process's exit does to a storage: a heap block is freed and the storage reads as never taken; the
// static area is left alone. The check is registered before the storage is taken, so it runs after the storage's
// own release (exit runs them in the reverse order), in a child process that exits.
AttachStorage<Row> g_exitStorage;
Row g_exitFallback[2];

void ReportAtExit(void*) {
  const Row* at = g_exitStorage.Get();
  std::fprintf(stderr, "%s\n", at == nullptr ? "given back" : at == g_exitFallback ? "static area kept" : "still held");
}

TEST(AttachStorageDeathTest, ExitGivesBackTheHeapBlockOnly) {
  struct Case {
    const char* what;
    size_t count;
    const char* report;
  };
  const Case cases[] = {
      {"from the heap", 2, "given back"},
      {"the static area", (size_t{1} << 30) / sizeof(Row) + 1, "static area kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          CallAtImageExit(&ReportAtExit, nullptr);
          g_exitStorage.Take(c.count, g_exitFallback)[0].id = 7;
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), c.report);
  }
}

}  // namespace
