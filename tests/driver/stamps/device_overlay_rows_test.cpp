// The device overlay rows built from the device's overlay list, and the stored display order of the Device
// Overlay Files dialog with the values it refuses.
#include <cstring>
#include <string>
#include <vector>

#include "stamp_layout_fixture.h"
#include "user_auth_store.h"

using namespace layouttest;

namespace {

// One entry of the device's list as a test writes it. The tests fill it by position, so the order
// of the fields must stay as it is.
struct Overlay {
  uint32_t number;
  uint8_t valid;
  std::string name, paper, orientation, color;
  int16_t year;
  std::string month, day, resolution;
};

class DevOverlayRows : public LayoutTest {
 protected:
  void List(std::initializer_list<Overlay> overlays) {
    // Clears entries left from before, then fills from the start. The rows are not built here; a
    // test calls BuildDevOverlayRows after this.
    std::memset(Ui()->OverlayList, 0, sizeof(Ui()->OverlayList));
    int i = 0;
    for (const Overlay& o : overlays) {
      DevOverlayEntry& e = OvlList()->entries[i++];
      e.number = o.number;
      e.valid = o.valid;
      PUT(e.name, o.name);
      PUT(e.paper, o.paper);
      PUT(e.orientation, o.orientation);
      PUT(e.color, o.color);
      e.year = o.year;
      PUT(e.month, o.month);
      PUT(e.day, o.day);
      PUT(e.resolution, o.resolution);
    }
    OvlList()->count = static_cast<int16_t>(i);
    Ui()->bOverlayRead = 1;
  }
  std::vector<std::u16string> Row(int number) {
    const DevOverlayRow* r = DevOverlayRowOf(&page_, number);
    // A number without a row gives an empty vector, which differs from an unused number: that one
    // has a row with "---" texts.
    if (!r) return {};
    return {uilibtest::Wide(r->szName),  uilibtest::Wide(r->szPaper), uilibtest::Wide(r->szOrientation),
            uilibtest::Wide(r->szColor), uilibtest::Wide(r->szDate),  uilibtest::Wide(r->szResolution)};
  }
};

TEST_F(DevOverlayRows, RowsShowTheDeviceOverlaysByNumber) {
  // Numbers 0 and 101 lie just outside the 100 rows, and 7 is marked invalid; these three must
  // leave no trace. The others mix known and unknown words, missing date parts and texts that fill
  // their fields.
  List({
      {5, 1, "Logo", "a4", "Lef", "FullColor", 2024, "05", "17", "Dpi600x600"},
      {0, 1, "Zero", "A4", "Lef", "Black", 2024, "01", "01", "Dpi600x600"},
      {101, 1, "Past", "A4", "Lef", "Black", 2024, "01", "01", "Dpi600x600"},
      {7, 0, "Invalid", "A4", "Lef", "Black", 2024, "01", "01", "Dpi600x600"},
      {9, 1, "Odd", "Tabloid", "sef", "Sepia", 0, "01", "01", "Dpi1200"},
      {12, 1, "NoDay", "Unknown", "Unidentified", "Black", 2023, "11", "", "Unidentified"},
      {10, 1, std::string(32, 'L'), "Custom", "Sef", "Black", 2025, "12345678", "87654321", "Dpi600x600"},
  });
  BuildDevOverlayRows(&page_);
  // "a4" and "sef" are recognised despite their case. A year of 0 in 9 or an empty day in 12 makes
  // the whole date unknown. Of the 32 letters in 10, 31 remain behind the star.
  struct Case {
    int number;
    bool used;
    std::vector<std::u16string> texts;
  } cases[] = {
      {5, true, {u"*Logo", u"A4", u"Portrait", u"Full Color", u"2024/05/17", u"600 dpi"}},
      {9, true, {u"*Odd", u"Unknown", u"Landscape", u"Unknown", u"Unknown", u"Unknown"}},
      {12, true, {u"*NoDay", u"Unknown", u"Unknown", u"Black", u"Unknown", u"Unknown"}},
      {10,
       true,
       {u"*" + std::u16string(31, u'L'), u"Custom Size", u"Landscape", u"Black", u"2025/12345678/87654321",
        u"600 dpi"}},
      {1, false, {u"Overlay 1", u"---", u"---", u"---", u"---", u"---"}},
      {7, false, {u"Overlay 7", u"---", u"---", u"---", u"---", u"---"}},
      {100, false, {u"Overlay 100", u"---", u"---", u"---", u"---", u"---"}},
  };
  for (const Case& c : cases) {
    // Reads through the row pointer without a check, so the cases may use the numbers 1 to 100
    // alone.
    EXPECT_EQ(DevOverlayRowOf(&page_, c.number)->bUsed, c.used ? 1 : 0) << c.number;
    EXPECT_EQ(Row(c.number), c.texts) << c.number;
  }
  EXPECT_EQ(DevOverlayRowOf(&page_, 0), nullptr);
  EXPECT_EQ(DevOverlayRowOf(&page_, 101), nullptr);

  // A reset shows every number unknown again; a failed read (no device here) leaves it so.
  EXPECT_EQ(RefreshDeviceOverlays(nullptr, &page_, 0), 0);
  // "Unknown" replaces the "---" of a list that was read: whether the number is in use is no
  // longer known, and the name Logo is gone as well.
  EXPECT_EQ(Row(5),
            (std::vector<std::u16string>{u"Overlay 5", u"Unknown", u"Unknown", u"Unknown", u"Unknown", u"Unknown"}));
  EXPECT_EQ(Ui()->bOverlayRead, 0);
}

class DisplayOrder : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    RawOnlyPrinter();
  }
  // The stored value under the printer's per-user key (null bytes: the value removed).
  void Store(const std::vector<int32_t>* order, size_t bytes) {
    // The byte count is separate from the vector, so a case can store a value cut off in the
    // middle of a number. A null order removes the value instead.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Path().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (order)
      RegSetValueExW(key, WSTR("Order"), 0, REG_BINARY, reinterpret_cast<const BYTE*>(order->data()),
                     static_cast<DWORD>(bytes));
    else
      RegDeleteValueW(key, WSTR("Order"));
    RegCloseKey(key);
  }
  std::u16string Path() {
    WCHAR path[600];
    // A non-fatal check, because the fatal ones of the test library cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(BuildUserKeyPathForNames(WSTR("TN47-2 PS"), WSTR("Raw Printer"), WSTR("DevOvlDevFile"), path, 600));
    return reinterpret_cast<const char16_t*>(path);
  }
};

TEST_F(DisplayOrder, OnlyAWholeOrderOfTheHundredNumbersIsUsed) {
  std::vector<int32_t> natural(100), reversed(100);
  // natural runs from 1 to 100 and reversed from 100 to 1. Reversed is the valid order here
  // because it cannot be mistaken for the fallback.
  for (int i = 0; i < 100; ++i) natural[i] = i + 1, reversed[i] = 100 - i;
  std::vector<int32_t> past = reversed, repeated = reversed, zero = reversed;
  // Each variant spoils one entry of a valid order: 97 becomes 101, 97 becomes a second 96, and
  // the final 1 becomes 0.
  past[3] = 101;
  repeated[3] = repeated[4];
  zero[99] = 0;
  std::vector<int32_t> longer = reversed;
  // Its first 400 bytes are a valid order, so the length alone is the reason for refusing it.
  longer.push_back(7);
  struct Case {
    const char* what;
    const std::vector<int32_t>* stored;
    size_t bytes;
    int result;
    const std::vector<int32_t>* expected;
  } cases[] = {
      {"none stored", nullptr, 0, 0, &natural},
      {"a whole order", &reversed, 400, 1, &reversed},
      {"399 bytes", &reversed, 399, 0, &natural},
      {"longer than 400 bytes", &longer, 404, 0, &natural},
      {"a number past 100", &past, 400, 0, &natural},
      {"a repeated number", &repeated, 400, 0, &natural},
      {"a zero", &zero, 400, 0, &natural},
  };
  for (const Case& c : cases) {
    Store(c.stored, c.bytes);
    int32_t order[100];
    // A pattern that is no overlay number: a refused value must still fill the whole array with
    // the natural order, not leave it as it was.
    std::memset(order, 0x55, sizeof(order));
    EXPECT_EQ(LoadDevOvlDisplayOrder(&page_, order), c.result) << c.what;
    EXPECT_EQ(std::vector<int32_t>(order, order + 100), *c.expected) << c.what;
  }
  // The last case left a refused value in the registry, so reading the reversed order back shows
  // that the write replaced it.
  ASSERT_TRUE(WriteDevOvlDisplayOrder(&page_, reversed.data()));
  int32_t order[100];
  EXPECT_EQ(LoadDevOvlDisplayOrder(&page_, order), 1);
  EXPECT_EQ(std::vector<int32_t>(order, order + 100), reversed);
}

}  // namespace
