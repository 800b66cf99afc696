// Display texts: dialog text tables, option display names, message pools and the text exports.
#include "disp_strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shared_utils.h"
#include "sheet_decisions.h"
#include "texts_fixture.h"

using textstest::OpenedDoc;
using textstest::VdfPtr;

namespace {

DlgDispStringRow Row(std::initializer_list<int> ids, const char16_t* text, const char* keyword) {
  DlgDispStringRow r{};
  int i = 0;
  for (int id : ids) r.nCtrlId[i++] = id;
  std::u16string t(text);
  std::memcpy(r.szText, t.c_str(), (t.size() + 1) * sizeof(WCHAR));
  std::strncpy(r.szKeyword, keyword, 31);
  return r;
}

std::u16string Text(const WCHAR* s) { return std::u16string(s); }

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(AllocMessageStrPools()); }
  void TearDown() override { FreeMessageStrPools(); }
};

}  // namespace

TEST_F(PoolTest, SlotKeysLandWhereTheirFirstDigitsSay) {
  vdf::Document d;
  d.Strings("MessageStr", {{"MSG_7", u"seven"},
                           {"MSG_012A", u"twelve"},
                           {"A12B34", u"twelve again"},
                           {"ABC", u"zero"},
                           {"MSG_999", u"past the pool"},
                           {"MSG_99999999999999999999999", u"a run that would wrap"},
                           {"MSG_0123456789012345678901234567", u"key of 32 characters"},
                           {"MSG_20", u""}});
  OpenedDoc f(d);
  MessageStrPool* pool = GetMessageStrPool(kMessageStr);
  // Slot 20 holds a text before; the empty item leaves it.
  std::memcpy(pool->text + 20 * kMessageStrSlotUnits, u"kept", 5 * sizeof(WCHAR));
  LockMessageStrPool(pool);
  EXPECT_EQ(LoadMessageStrPool(f.get(), "MessageStr", pool), 1);
  UnlockMessageStrPool(pool);

  EXPECT_EQ(Text(GetPoolText(kMessageStr, 7)), u"seven");
  EXPECT_EQ(Text(GetPoolText(kMessageStr, 12)), u"twelve again");  // later item wins
  EXPECT_EQ(Text(GetPoolText(kMessageStr, 0)), u"zero");
  EXPECT_EQ(Text(GetPoolText(kMessageStr, 20)), u"kept");
  EXPECT_EQ(Text(GetPoolText(kMessageStr, 999)), u"");
  EXPECT_EQ(Text(GetPoolTextAtOffset(kMessageStr, 7 * kMessageStrSlotUnits)), u"seven");
  // Nothing written past slot 998 nor into slots the wrapping run could reach.
  for (int slot : {1, 2, 9, 99, 998}) EXPECT_EQ(Text(GetPoolText(kMessageStr, slot)), u"") << slot;
  EXPECT_EQ(LoadMessageStrPool(f.get(), "HintStr", GetMessageStrPool(kHintStr)), 0);
}

// The loader's pools: texts are read at the load (or, loaded to be read later, from the file kept open) and
// written into the slots when a pool is first asked for. Every way to a pool's texts finds them, in the order
// the loads and direct writes came, whichever way each load was made.
TEST_F(PoolTest, EveryReaderFindsTheTextsOfTheLoadInTheirOrder) {
  vdf::Document first;
  first.Strings("MessageStr",
                {{"MSG_7", u"seven"}, {"MSG_12", u"twelve"}, {"MSG_12B", u"twelve again"}, {"MSG_20", u""}});
  first.Strings("HintStr", {{"HINT_3", u"hint three"}});
  vdf::Document second;
  second.Strings("MessageStr", {{"MSG_7", u"seven anew"}, {"MSG_8", u"eight"}});
  OpenedDoc f1(first), f2(second);
  using Read = std::u16string (*)(MessagePoolId, int);
  const struct {
    const char* name;
    Read read;
  } readers[] = {
      {"GetPoolText", [](MessagePoolId id, int slot) { return Text(GetPoolText(id, slot)); }},
      {"GetPoolTextAtOffset",
       [](MessagePoolId id, int slot) { return Text(GetPoolTextAtOffset(id, slot * kMessageStrSlotUnits)); }},
      {"the pool's memory",
       [](MessagePoolId id, int slot) { return Text(GetMessageStrPool(id)->text + slot * kMessageStrSlotUnits); }},
      {"GetPoolTextLength",
       [](MessagePoolId id, int slot) {
         return std::u16string(static_cast<size_t>(GetPoolTextLength(GetMessageStrPool(id), slot)), u'x');
       }},
  };
  using Load = int (*)(VdfFile*);
  const Load loads[] = {LoadAllMessageStrPools, LoadAllMessageStrPoolsLater};
  for (const auto& r : readers)
    for (Load firstLoad : loads)
      for (Load secondLoad : loads) {
        SCOPED_TRACE(std::string(r.name) + (firstLoad == loads[1] ? ", first read later" : "") +
                     (secondLoad == loads[1] ? ", second read later" : ""));
        FreeMessageStrPools();
        ASSERT_TRUE(AllocMessageStrPools());
        std::memcpy(GetMessageStrPool(kMessageStr)->text + 20 * kMessageStrSlotUnits, u"kept", 5 * sizeof(WCHAR));
        EXPECT_EQ(firstLoad(f1.get()), 2);
        EXPECT_EQ(secondLoad(f2.get()), 1);  // a second load before any read
        const bool lengths = std::string(r.name) == "GetPoolTextLength";
        auto expect = [&](const std::u16string& text) { return lengths ? std::u16string(text.size(), u'x') : text; };
        EXPECT_EQ(r.read(kMessageStr, 7), expect(u"seven anew"));  // the later load wins
        EXPECT_EQ(r.read(kMessageStr, 12), expect(u"twelve again"));
        EXPECT_EQ(r.read(kMessageStr, 8), expect(u"eight"));
        EXPECT_EQ(r.read(kMessageStr, 20), expect(u"kept"));  // the empty item leaves the slot's text
        EXPECT_EQ(r.read(kMessageStr, 9), u"");
        EXPECT_EQ(r.read(kHintStr, 3), expect(u"hint three"));
        EXPECT_EQ(r.read(kToolChipStr, 3), u"");
      }
  // A text written into the pool after the load stays; the load's texts are not written over it later.
  FreeMessageStrPools();
  ASSERT_TRUE(AllocMessageStrPools());
  LoadAllMessageStrPools(f1.get());
  std::memcpy(GetMessageStrPool(kMessageStr)->text + 7 * kMessageStrSlotUnits, u"direct", 7 * sizeof(WCHAR));
  EXPECT_EQ(Text(GetPoolText(kMessageStr, 7)), u"direct");
  // A direct section load after a pending one comes after it, also through a pool pointer had before.
  MessageStrPool* pool = GetMessageStrPool(kMessageStr);
  LoadAllMessageStrPools(f2.get());
  LoadMessageStrPool(f1.get(), "MessageStr", pool);
  EXPECT_EQ(Text(GetPoolText(kMessageStr, 7)), u"seven");
  EXPECT_EQ(Text(GetPoolText(kMessageStr, 8)), u"eight");
}

// The six pools share one block: each keeps the whole room of its 999 slots, so that a full text in the last slot
// of one pool and in the first slot of the next stand side by side, and a pool's whole room can be written
// without reaching another's.
TEST_F(PoolTest, EachPoolHasARoomOfItsOwn) {
  const struct {
    MessagePoolId id;
    const char* section;
  } pools[] = {{kMessageStr, "MessageStr"},   {kChgMessageStr, "ChgMessageStr"}, {kCstMessageStr, "CstMessageStr"},
               {kToolChipStr, "ToolChipStr"}, {kViewTipsStr, "ViewTipsStr"},     {kHintStr, "HintStr"}};
  static_assert(std::size(pools) == kMessagePoolCount);
  // A text of the most units a slot holds, its every unit telling pool and slot apart.
  auto full = [](int pool, int slot) {
    return std::u16string(kMessageStrSlotUnits - 1, static_cast<char16_t>(u'a' + pool * 2 + (slot ? 1 : 0)));
  };
  vdf::Document d;
  for (int i = 0; i < kMessagePoolCount; ++i)
    d.Strings(pools[i].section, {{"KEY_0", full(i, 0)}, {"KEY_998", full(i, 998)}});
  OpenedDoc f(d);
  EXPECT_EQ(LoadAllMessageStrPools(f.get()), kMessagePoolCount);  // sections found
  for (int i = 0; i < kMessagePoolCount; ++i) {
    SCOPED_TRACE(pools[i].section);
    EXPECT_EQ(Text(GetPoolText(pools[i].id, 0)), full(i, 0));
    EXPECT_EQ(Text(GetPoolText(pools[i].id, 998)), full(i, 998));
    for (int slot : {1, 997}) EXPECT_EQ(Text(GetPoolText(pools[i].id, slot)), u"") << slot;
    EXPECT_EQ(Text(GetPoolText(pools[i].id, 999)), u"");
  }
  // Every unit of every room written with its pool's mark, then read back.
  constexpr size_t kUnits = static_cast<size_t>(kMessageStrSlots) * kMessageStrSlotUnits;
  for (int i = 0; i < kMessagePoolCount; ++i)
    std::fill_n(GetMessageStrPool(pools[i].id)->text, kUnits, WCHAR(0x100 + i));
  for (int i = 0; i < kMessagePoolCount; ++i) {
    const WCHAR* text = GetMessageStrPool(pools[i].id)->text;
    EXPECT_EQ(std::count(text, text + kUnits, WCHAR(0x100 + i)), static_cast<std::ptrdiff_t>(kUnits))
        << pools[i].section;
  }
}

TEST_F(PoolTest, TextsOfAFreedOrMissingPoolAreNeverWrittenLater) {
  vdf::Document d;
  d.Strings("MessageStr", {{"MSG_7", u"seven"}});
  OpenedDoc f(d);
  // Loaded, then freed before any read: the new pools are empty.
  LoadAllMessageStrPools(f.get());
  FreeMessageStrPools();
  ASSERT_TRUE(AllocMessageStrPools());
  EXPECT_EQ(Text(GetPoolText(kMessageStr, 7)), u"");
  // Loaded while no pool exists: the sections are found, the texts go nowhere.
  FreeMessageStrPools();
  EXPECT_EQ(LoadAllMessageStrPools(f.get()), 1);
  EXPECT_EQ(Text(GetPoolText(kMessageStr, 7)), u"");
  ASSERT_TRUE(AllocMessageStrPools());
  EXPECT_EQ(Text(GetPoolText(kMessageStr, 7)), u"");
}

// Texts to be read later from a file: the pools wait for that file until its texts are written or read into
// memory (MessagePoolsLetGoOf, before the file is closed); once let go, the file is no longer read.
TEST_F(PoolTest, TextsReadLaterNeedTheirFileUntilLetGo) {
  vdf::Document d;
  d.Strings("MessageStr", {{"MSG_7", u"seven"}});
  d.Strings("HintStr", {{"HINT_3", u"hint three"}});
  for (bool letGo : {false, true}) {
    SCOPED_TRACE(letGo);
    FreeMessageStrPools();
    ASSERT_TRUE(AllocMessageStrPools());
    auto f = std::make_unique<OpenedDoc>(d);
    EXPECT_EQ(LoadAllMessageStrPoolsLater(f->get()), 2);
    EXPECT_TRUE(MessagePoolsWaitFor(f->get()));
    if (letGo) {
      MessagePoolsLetGoOf(f->get());
      EXPECT_FALSE(MessagePoolsWaitFor(f->get()));
      f.reset();  // closed: what the pools read later comes from memory
    }
    EXPECT_EQ(Text(GetPoolText(kMessageStr, 7)), u"seven");
    EXPECT_EQ(Text(GetPoolText(kHintStr, 3)), u"hint three");
    if (f) {
      EXPECT_FALSE(MessagePoolsWaitFor(f->get())) << "every pool asked for has its texts";
    }
  }
  // A pool not allocated at the load takes none of its texts, later or not.
  FreeMessageStrPools();
  OpenedDoc f(d);
  EXPECT_EQ(LoadAllMessageStrPoolsLater(f.get()), 2);
  EXPECT_FALSE(MessagePoolsWaitFor(f.get()));
  ASSERT_TRUE(AllocMessageStrPools());
  EXPECT_EQ(Text(GetPoolText(kMessageStr, 7)), u"");
}

// Threads that ask for a pool first at the same time each find every text whole.
TEST_F(PoolTest, ConcurrentFirstReadersSeeEveryText) {
  vdf::Document d;
  std::vector<std::pair<std::string, std::u16string>> items;
  for (int slot = 0; slot < 400; ++slot)
    items.emplace_back("MSG_" + std::to_string(slot), u"text of slot " + std::u16string(slot % 40 + 1, u'#'));
  d.Strings("MessageStr", items);
  OpenedDoc f(d);
  for (int round = 0; round < 20; ++round) {
    FreeMessageStrPools();
    ASSERT_TRUE(AllocMessageStrPools());
    LoadAllMessageStrPools(f.get());
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        for (int slot = 399; slot >= 0; --slot)
          if (Text(GetPoolText(kMessageStr, slot)) != items[static_cast<size_t>(slot)].second) ++wrong[t];
      });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "round " << round << " thread " << t;
  }
}

TEST(MessageSlot, ParsesWithSaturation) {
  struct Case {
    const char* key;
    int slot;
  } cases[] = {{"MSG_7", 7}, {"MSG_012A", 12}, {"A12B34", 12},         {"ABC", 0},
               {"998", 998}, {"999", -1},      {"x4294967296012", -1}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(MessageSlotFromKey(c.key), c.slot) << c.key;
}

TEST_F(PoolTest, FormatUsesPlaceholdersOnlyWithTheirArguments) {
  WCHAR out[64];
  FormatPoolText(out, 64, WSTR("%d x %d dpi"), {600, 1200});
  EXPECT_EQ(Text(out), u"600 x 1200 dpi");
  // A text that asks for a string where a number is given shows as it stands.
  FormatPoolText(out, 64, WSTR("Resolution %s"), {600});
  EXPECT_EQ(Text(out), u"Resolution %s");
  // More placeholders than arguments: never reads the missing one.
  FormatPoolText(out, 64, WSTR("%d and %d"), {1});
  EXPECT_EQ(Text(out), u"%d and %d");
  // Fewer placeholders than arguments is fine (a translation may leave a value out).
  FormatPoolText(out, 64, WSTR("Light"), {3});
  EXPECT_EQ(Text(out), u"Light");
  FormatPoolText(out, 6, WSTR("%d pages"), {12});
  EXPECT_EQ(Text(out), u"12 pa");
}

TEST(DlgDispStrings, FillsRowsByKeywordWithoutRegardToCase) {
  DlgDispStringRow table[] = {
      Row({-1}, u"Caption", "Dlg_Test"),         Row({1001}, u"Style", "NupStyle"), Row({1002}, u"Nup", "Nup"),
      Row({1003}, u"Built-in", "EmptyText"),     Row({1004}, u"Long", "LongText"),  Row({}, u"", ""),
      Row({1005}, u"after the end", "AfterEnd"),
  };
  vdf::Document d;
  d.Strings("Dlg_Test", {{"dlg_test", u"New caption"},
                         {"Nup", u"first"},
                         {"NUP", u"second"},
                         {"Nu", u"prefix of Nup"},
                         {"EmptyText", u""},
                         {"LongText", std::u16string(60, u'x')},
                         {"AfterEnd", u"never"}});
  OpenedDoc f(d);
  EXPECT_EQ(LoadDlgDispStrings(f.get(), "Dlg_Test", table), 1);
  EXPECT_EQ(Text(table[0].szText), u"New caption");
  EXPECT_EQ(Text(table[1].szText), u"Style");  // "Nup" is not "NupStyle"
  EXPECT_EQ(Text(table[2].szText), u"second");
  EXPECT_EQ(Text(table[3].szText), u"Built-in");
  EXPECT_EQ(Text(table[4].szText), std::u16string(47, u'x'));
  EXPECT_EQ(Text(table[6].szText), u"after the end");
  EXPECT_EQ(LoadDlgDispStrings(f.get(), "Missing", table), 0);
}

TEST(OptionDispStrings, FillsNamesAndCutsThemToTheRowsField) {
  OptionItemB rows[3] = {};
  std::strcpy(rows[0].szKeyword, "Plain");
  std::strcpy(rows[1].szKeyword, "Thick");
  vdf::Document d;
  d.Strings("MediaType", {{"plain", u"Plain paper"}, {"Thick", std::u16string(40, u'T')}, {"Other", u"x"}});
  OpenedDoc f(d);
  EXPECT_EQ(LoadOptionDispStrings(f.get(), "MediaType", rows), 1);
  EXPECT_EQ(Text(rows[0].szDisplayName), u"Plain paper");
  EXPECT_EQ(Text(rows[1].szDisplayName), std::u16string(31, u'T'));
  EXPECT_EQ(rows[2].szKeyword[0], '\0');

  // 146-byte rows (the N-up table) take 47 units.
  NupOptionItem* nup = NupOptionTable();
  vdf::Document n;
  n.Strings("Nup", {{"4up", u"4 pages per sheet"}, {"2x2", std::u16string(50, u'p')}});
  OpenedDoc g(n);
  EXPECT_EQ(LoadOptionDispStrings(g.get(), "Nup", nup, static_cast<int>(sizeof(NupOptionItem)), kNupOptionRows), 1);
  EXPECT_EQ(Text(nup[1].szDisplayName), u"4 pages per sheet");
  EXPECT_EQ(Text(nup[5].szDisplayName), std::u16string(47, u'p'));
  EXPECT_EQ(uint16_t{nup[1].nHostStringId}, 64867);
  EXPECT_EQ(Text(NupOptionTableBuiltIn()[1].szDisplayName), u"4up");
}

// A name is copied into its row's field (32 units in 240-byte rows, 48 in 146-byte rows) whole when it fits
// below the field's last unit and cut there otherwise, never after the first half of a surrogate pair; the
// rest of the field is zero and nothing around the field changes. The lengths are taken around the four units
// copied at a time and around the field's limit.
TEST(OptionDispStrings, NamesOfEveryLengthFillTheFieldUpToItsLastUnit) {
  constexpr size_t kNameOffset = 46;
  struct Width {
    int rowSize;
    size_t units;
  };
  for (const Width w : {Width{240, 32}, Width{146, 48}}) {
    const size_t u = w.units;
    struct Case {
      std::u16string text;
      std::u16string name;
    };
    std::vector<Case> cases;
    for (size_t n : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{7}, size_t{8}, size_t{9}, u - 5,
                     u - 4, u - 3, u - 2, u - 1})
      cases.push_back({std::u16string(n, u'a'), std::u16string(n, u'a')});
    for (size_t n : {u, u + 1, u + 3, size_t{100}})
      cases.push_back({std::u16string(n, u'b'), std::u16string(u - 1, u'b')});
    const std::u16string pair = u"\xD83D\xDE00";
    // A pair the cut would split loses its first half; one that ends at the last unit kept is whole.
    cases.push_back({std::u16string(u - 2, u'c') + pair + u"c", std::u16string(u - 2, u'c')});
    cases.push_back({std::u16string(u - 2, u'c') + pair, std::u16string(u - 2, u'c')});
    cases.push_back({std::u16string(u - 3, u'd') + pair, std::u16string(u - 3, u'd') + pair});
    cases.push_back({std::u16string(u - 3, u'd') + pair + u"d", std::u16string(u - 3, u'd') + pair});
    // A first half with nothing after it at the last unit kept is not a cut.
    cases.push_back({std::u16string(u - 2, u'e') + u"\xD83D", std::u16string(u - 2, u'e') + u"\xD83D"});
    cases.push_back({u"\xD83D", u"\xD83D"});

    for (const Case& c : cases) {
      SCOPED_TRACE("row of " + std::to_string(w.rowSize) + " bytes, text of " + std::to_string(c.text.size()) +
                   " units");
      std::vector<uint8_t> rows(2 * static_cast<size_t>(w.rowSize), 0xA5);
      std::memset(rows.data() + 4, 0, 32);
      rows[4] = 'K';
      rows[w.rowSize + 4] = 0;  // the end row
      const std::vector<uint8_t> before = rows;
      vdf::Document d;
      d.Strings("Sec", {{"K", c.text}});
      OpenedDoc f(d);
      ASSERT_EQ(LoadOptionDispStrings(f.get(), "Sec", rows.data(), w.rowSize, 2), 1);
      std::u16string field(u, u'?');
      std::memcpy(field.data(), rows.data() + kNameOffset, u * sizeof(WCHAR));
      std::u16string expected = c.name;
      expected.resize(u, u'\0');
      EXPECT_EQ(field, expected);
      EXPECT_TRUE(std::equal(rows.begin(), rows.begin() + kNameOffset, before.begin()));
      EXPECT_TRUE(std::equal(rows.begin() + kNameOffset + u * sizeof(WCHAR), rows.end(),
                             before.begin() + kNameOffset + u * sizeof(WCHAR)));
    }
  }
}

// A text is copied once, from the file to the row's field, whether the file is held whole or read through its
// handle: cut to the field less its terminator (48-unit fields keep 47 units, 32-unit fields 31), never after the
// first half of a surrogate pair, with zeros to the field's end over what the row held; an empty text leaves the
// row as it was. The rows include 145-byte rows, whose fields lie at odd addresses, and keys of odd and even
// lengths, so that texts lie at odd and even places of the file.
TEST(DispStringRows, TextsAreCutToTheFieldAsTheyAreCopied) {
  const std::u16string pair = u"\U0001F600";  // two units: D83D DE00
  struct Case {
    const char* key;
    std::u16string text;
    size_t kept48, kept32;  // units kept in a 48-unit and a 32-unit field; npos: the row keeps its own name
  };
  constexpr size_t kOwn = std::u16string::npos;
  const Case cases[] = {
      {"Short", u"Plain paper", 11, 11},
      {"Exact47", std::u16string(47, u'a'), 47, 31},
      {"Over48", std::u16string(60, u'b'), 47, 31},
      {"PairCut", std::u16string(46, u'c') + pair + u"tail", 46, 31},  // the pair would end at unit 47
      {"PairCut32", std::u16string(30, u'd') + pair + u"tail", 36, 30},
      {"PairKept", std::u16string(45, u'e') + pair + u"tail", 47, 31},
      {"PairEnds", std::u16string(45, u'f') + pair, 47, 31},
      {"HighLast", std::u16string(46, u'g') + u"\xD83D", 47, 31},  // the text itself ends with a first half
      {"Empty", u"", kOwn, kOwn},
      {"K", pair + u"x", 3, 3},
  };
  std::vector<std::pair<std::string, std::u16string>> items;
  for (const Case& c : cases) items.emplace_back(c.key, c.text);
  vdf::Document d;
  d.Strings("Sec", items);
  const std::vector<uint8_t> bytes = d.Build();
  tn47test::TempDir dir;
  const std::filesystem::path path = dir.path() / "TRAXQELD.VDF";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::u16string wide = path.u16string();
  const LPCWSTR name = reinterpret_cast<LPCWSTR>(wide.c_str());

  // What a field of `units` units holds after the case's item, from a row that held `own` (a full field of 'z').
  auto expected = [&](const Case& c, size_t units) {
    const size_t kept = units == 48 ? c.kept48 : c.kept32;
    std::u16string field(units, u'z');
    if (kept != kOwn) field = c.text.substr(0, kept) + std::u16string(units - kept, u'\0');
    return field;
  };
  auto field = [](const void* at, size_t units) {
    std::u16string f(units, u'\0');
    std::memcpy(f.data(), at, units * sizeof(char16_t));
    return f;
  };
  const size_t n = std::size(cases);
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "held whole" : "read through its handle");
    VdfPtr file(whole ? OpenVdfFile(name) : OpenVdfFileInPlace(name));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->pBuffer != nullptr, whole);
    std::vector<DlgDispStringRow> dialog(n + 1);
    std::vector<OptionItem> options(n + 1);
    std::vector<MarkedOptionItem> marked(n + 1);
    std::vector<OptionItemB> narrow(n + 1);
    for (size_t i = 0; i < n; ++i) {
      dialog[i].nCtrlId[0] = 1001;
      std::strcpy(dialog[i].szKeyword, cases[i].key);
      std::fill(std::begin(dialog[i].szText), std::end(dialog[i].szText), u'z');
      std::strcpy(options[i].szKeyword, cases[i].key);
      std::fill(std::begin(options[i].szDisplayName), std::end(options[i].szDisplayName), u'z');
      std::strcpy(marked[i].szKeyword, cases[i].key);
      const std::u16string zs(48, u'z');
      std::memcpy(reinterpret_cast<uint8_t*>(&marked[i]) + offsetof(MarkedOptionItem, szDisplayName), zs.data(),
                  48 * sizeof(char16_t));
      std::strcpy(narrow[i].szKeyword, cases[i].key);
      std::fill(std::begin(narrow[i].szDisplayName), std::end(narrow[i].szDisplayName), u'z');
    }
    ASSERT_EQ(LoadDlgDispStrings(file.get(), "Sec", dialog.data(), dialog.size()), 1);
    ASSERT_EQ(LoadOptionDispStrings(file.get(), "Sec", options.data(), sizeof(OptionItem), options.size()), 1);
    ASSERT_EQ(LoadOptionDispStrings(file.get(), "Sec", marked.data(), sizeof(MarkedOptionItem), marked.size()), 1);
    ASSERT_EQ(LoadOptionDispStrings(file.get(), "Sec", narrow.data(), sizeof(OptionItemB), narrow.size()), 1);
    for (size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(cases[i].key);
      EXPECT_EQ(field(dialog[i].szText, 48), expected(cases[i], 48)) << "dialog row";
      EXPECT_EQ(field(options[i].szDisplayName, 48), expected(cases[i], 48)) << "144-byte row";
      EXPECT_EQ(field(reinterpret_cast<const uint8_t*>(&marked[i]) + offsetof(MarkedOptionItem, szDisplayName), 48),
                expected(cases[i], 48))
          << "145-byte row";
      EXPECT_EQ(field(narrow[i].szDisplayName, 32), expected(cases[i], 32)) << "240-byte row";
    }
  }
}

// Which row an item names, for both kinds of table: the whole keyword compared, ASCII letters without regard
// to case and other bytes as they are; of equal keywords the first row; a later item over an earlier one.
// Each case is run as it stands and again after 40 rows of other keywords, named first by their own items,
// so that its items are found in a table that is searched by its index rather than walked.
TEST(DispStringRows, AnItemNamesTheFirstRowOfItsWholeKeyword) {
  const std::string k32(32, 'k');  // a keyword filling its field without a terminator
  struct Case {
    const char* what;
    std::vector<std::string> keywords;
    std::vector<std::pair<std::string, std::u16string>> items;
    std::vector<std::u16string> names;  // per row; empty: the row keeps its own
  };
  const Case cases[] = {
      {"first of equal keywords", {"Dup", "dup", "Other"}, {{"DUP", u"x"}}, {u"x", u"", u""}},
      {"full-width keyword", {k32, "k"}, {{std::string(32, 'K'), u"full"}, {k32 + "k", u"longer"}}, {u"full", u""}},
      {"prefixes and extensions",
       {"Tray10", "Tray1"},
       {{"tray1", u"one"}, {"TRAY10", u"ten"}, {"Tray", u"none"}, {"Tray100", u"none"}},
       {u"ten", u"one"}},
      {"a later item", {"A", "B"}, {{"a", u"first"}, {"b", u"bee"}, {"A", u"second"}}, {u"second", u"bee"}},
      {"bytes above ASCII as they are", {"\xC9t\xE9", "\xE9t\xE9"}, {{"\xE9T\xE9", u"lower"}}, {u"", u"lower"}},
      {"no item matches", {"One", "Two"}, {{"Three", u"3"}}, {u"", u""}},
      // Items in the rows' order, up to a row whose keyword an earlier row has: that earlier row is named.
      {"a repeat after rows named in order",
       {"Alpha", "Beta", "ALPHA"},
       {{"alpha", u"a"}, {"beta", u"b"}, {"Alpha", u"again"}},
       {u"again", u"b", u""}},
      {"a repeat of a row no item named", {"Ex", "Why", "ex"}, {{"why", u"y"}, {"EX", u"x"}}, {u"x", u"y", u""}},
  };
  for (const size_t others : {size_t{0}, size_t{40}})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (others ? ", after other rows" : ""));
      std::vector<std::string> keywords;
      std::vector<std::pair<std::string, std::u16string>> items;
      for (size_t i = 0; i < others; ++i) {
        keywords.push_back("Other" + std::to_string(i));
        items.emplace_back("other" + std::to_string(i), u"o");
      }
      keywords.insert(keywords.end(), c.keywords.begin(), c.keywords.end());
      items.insert(items.end(), c.items.begin(), c.items.end());
      vdf::Document d;
      d.Strings("Sec", items);
      OpenedDoc f(d);

      std::vector<OptionItem> options(keywords.size() + 1);
      std::vector<DlgDispStringRow> dialog(keywords.size() + 1);
      for (size_t i = 0; i < keywords.size(); ++i) {
        std::memcpy(options[i].szKeyword, keywords[i].data(), std::min<size_t>(32, keywords[i].size()));
        dialog[i].nCtrlId[0] = 1001 + static_cast<int>(i);
        std::memcpy(dialog[i].szKeyword, keywords[i].data(), std::min<size_t>(32, keywords[i].size()));
      }
      ASSERT_EQ(
          LoadOptionDispStrings(f.get(), "Sec", options.data(), static_cast<int>(sizeof(OptionItem)), options.size()),
          1);
      ASSERT_EQ(LoadDlgDispStrings(f.get(), "Sec", dialog.data(), dialog.size()), 1);
      for (size_t i = 0; i < others; ++i) {
        EXPECT_EQ(Text(options[i].szDisplayName), u"o") << "option row " << i;
        EXPECT_EQ(Text(dialog[i].szText), u"o") << "dialog row " << i;
      }
      for (size_t i = 0; i < c.keywords.size(); ++i) {
        EXPECT_EQ(Text(options[others + i].szDisplayName), c.names[i]) << "option row " << others + i;
        EXPECT_EQ(Text(dialog[others + i].szText), c.names[i]) << "dialog row " << others + i;
      }
    }
}

TEST(OptionDispStrings, ReorderKeepsTheSectionsRowsInItsOrder) {
  OptionItem rows[5] = {};
  const char* keys[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    std::strcpy(rows[i].szKeyword, keys[i]);
    rows[i].nValue = 10 + i;
  }
  rows[3].nValue = 99;  // junk after the end row must not survive as a row
  vdf::Document d;
  d.Strings("Order", {{"B", u"Bee"}, {"a", u"Ay"}, {"Z", u"unknown"}});
  OpenedDoc f(d);
  EXPECT_EQ(ReorderOptionDispStrings(f.get(), "Order", rows), 1);
  EXPECT_STREQ(rows[0].szKeyword, "B");
  EXPECT_EQ(int32_t{rows[0].nValue}, 11);
  EXPECT_EQ(Text(rows[0].szDisplayName), u"Bee");
  EXPECT_STREQ(rows[1].szKeyword, "A");
  EXPECT_EQ(Text(rows[1].szDisplayName), u"Ay");
  EXPECT_EQ(rows[2].szKeyword[0], '\0');
  EXPECT_EQ(int32_t{rows[2].nValue}, 0);
  EXPECT_EQ(ReorderOptionDispStrings(f.get(), "Missing", rows), 0);
}

TEST(RangePair, ReadsBothBounds) {
  vdf::Document d;
  d.Range("BindShift_Front", -30, 30, 0);
  OpenedDoc f(d);
  int32_t lo = 1, hi = 1;
  EXPECT_EQ(ReadVdfRangePair(f.get(), "BindShift_Front", &lo, &hi), 1);
  EXPECT_EQ(lo, -30);
  EXPECT_EQ(hi, 30);
  lo = hi = 5;
  EXPECT_EQ(ReadVdfRangePair(f.get(), "Nothing", &lo, &hi), 0);
  EXPECT_EQ(lo, 5);
}

TEST(PreviewPageNum, FoundOnlyWithTheKey) {
  vdf::Document d;
  d.Strings("DPE_PN_Preview", {{"Other", u"x"}, {"DPE_PN_Preview_PageNum", u"N"}});
  OpenedDoc f(d);
  EXPECT_EQ(LoadPreviewPageNumText(f.get()), 1);
  EXPECT_EQ(Text(GetPreviewPageNumText()), u"N");
  vdf::Document e;
  e.Strings("DPE_PN_Preview", {{"Other", u"x"}});
  OpenedDoc g(e);
  EXPECT_EQ(LoadPreviewPageNumText(g.get()), 0);
}

TEST(LookUpDispStringSingle, ReadsTheFileBesideTheModuleIntoTheGivenSize) {
  HMODULE self = GetCommonLibraryModule();
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(BuildPathBesideModule(self, WSTR("TRAXQELD.VDF"), path, MAX_PATH));
  std::filesystem::path file(std::u16string(reinterpret_cast<const char16_t*>(path)));
  vdf::Document d;
  d.Strings("Property_1", {{"Basics", u"Basics page title that is rather long"}, {"Empty", u""}});
  d.WriteFile(file.string());

  WCHAR out[48];
  std::fill(std::begin(out), std::end(out), u'#');
  EXPECT_EQ(LookUpDispStringSingle(self, "Property_1", "basics", out, 48), 1);
  EXPECT_EQ(Text(out), u"Basics page title that is rather long");
  WCHAR small[8];
  EXPECT_EQ(LookUpDispStringSingle(self, "Property_1", "Basics", small, 8), 1);
  EXPECT_EQ(Text(small), u"Basics ");
  WCHAR keep[8] = u"same";
  EXPECT_EQ(LookUpDispStringSingle(self, "Property_1", "Missing", keep, 8), 0);
  EXPECT_EQ(Text(keep), u"same");
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LookUpDispStringSingle(self, "Property_1", "Basics", keep, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  std::filesystem::remove(file);
  EXPECT_EQ(LookUpDispStringSingle(self, "Property_1", "Basics", keep, 8), 0);
  EXPECT_EQ(Text(keep), u"same");
}

// ---- Appliers on a dialog of the headless layer ----

namespace {

std::u16string WindowText(HWND w) {
  WCHAR buf[64] = {};
  GetWindowTextW(w, buf, 64);
  return std::u16string(buf);
}

INT_PTR CALLBACK NoProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

TEST(ApplyDlgDispStrings, SetsCaptionAndControlsAsTheRowsSay) {
  std::vector<uint8_t> tpl = textstest::DialogTemplate();
  struct Case {
    const char* name;
    bool common;
    std::vector<DlgDispStringRow> rows;
    std::u16string caption;
    std::vector<std::u16string> controls;  // 1001..1007
  } cases[] = {
      {"row 0 with -1 leaves the caption",
       false,
       {Row({-1}, u"Caption", "C"), Row({1001, 1002}, u"Two", "T"), Row({1003}, u"", "E"), Row({}, u"", "")},
       u"Old caption",
       {u"Two", u"Two", u"old", u"old", u"old", u"old", u"old"}},
      {"row 0 with an id sets the caption",
       false,
       {Row({1007}, u"Caption", "C"), Row({-1, 1004}, u"Four", "F"), Row({}, u"", "")},
       u"Caption",
       {u"old", u"old", u"old", u"Four", u"old", u"old", u"old"}},
      {"common items skip rows 1 to 5 and put row 0 on its controls",
       true,
       {Row({1007}, u"Zero", "C"), Row({1001}, u"1", "a"), Row({1002}, u"2", "b"), Row({1003}, u"3", "c"),
        Row({1004}, u"4", "d"), Row({1005}, u"5", "e"), Row({1006}, u"6", "f"), Row({}, u"", "")},
       u"Old caption",
       {u"old", u"old", u"old", u"old", u"old", u"6", u"Zero"}},
  };
  for (const Case& c : cases) {
    HWND dlg = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(tpl.data()), nullptr, NoProc, 0);
    ASSERT_NE(dlg, nullptr) << c.name;
    int r = c.common ? ApplyDlgDispStringsCmnItem(dlg, c.rows.data()) : ApplyDlgDispStrings(dlg, c.rows.data());
    EXPECT_EQ(r, 1);
    EXPECT_EQ(WindowText(dlg), c.caption) << c.name;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(WindowText(GetDlgItem(dlg, 1001 + i)), c.controls[i]) << c.name << " " << i;
    DestroyWindow(dlg);
  }
}
