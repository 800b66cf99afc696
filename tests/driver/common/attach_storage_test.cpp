// Storage of the tables a library builds at attach: zero (or the given copy) when first taken, the same storage
// at every later call, and the static area for a request the heap is not asked (never freed as if it were the
// heap's: the sanitizer build reports a wrong free or a leak of the heap block).
#include "attach_storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

struct Row {
  int32_t id;
  char key[28];
};

TEST(AttachStorage, FirstTakeDecidesTheStorageAndItsContents) {
  struct Case {
    const char* what;
    size_t count;  // rows asked for; a count larger than any table falls back
    bool copy;
    bool fromHeap;
  };
  constexpr size_t kTooMany = std::numeric_limits<size_t>::max() / sizeof(Row);  // its bytes would overflow
  const Case cases[] = {
      {"zeroed rows from the heap", 4, false, true},
      {"a copy in the heap", 4, true, true},
      {"zeroed rows, too many", kTooMany, false, false},
      {"zeroed rows, a gigabyte", (size_t{1} << 30) / sizeof(Row) + 1, false, false},
  };
  const Row source[4] = {{1, "one"}, {2, "two"}, {3, "three"}, {4, "four"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Row fallback[4] = {};
    AttachStorage<Row> storage;
    EXPECT_EQ(storage.Get(), nullptr);
    Row* rows = c.copy ? storage.TakeCopyOf(source, c.count, fallback) : storage.Take(c.count, fallback);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows == fallback, !c.fromHeap);
    for (size_t i = 0; i < 4; ++i) {
      if (c.copy) {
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
    EXPECT_EQ(storage.Get(), rows);
    EXPECT_EQ(rows[0].id, 99) << "and leave its rows as they are";
  }
}

}  // namespace
