// Paper lookups over the sample model: paper rows by id, output papers, zoom to fit, half-sheet areas, the
// printer's paper list with its custom papers and spooler forms, and the sheet's paper option lists.
#include "paper_lookups.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "oemdev_builder.h"
#include "paper_fixture.h"
#include "sheet_context.h"

namespace {

using papertest::Edits;
using papertest::InstalledModel;
using papertest::TestPrinter;
using papertest::Text;

// Tests use this count as a base offset into the paper list: index 10 is the first custom paper,
// 11 the second, and spooler forms follow. The order of the rows counts too, because index 1 is
// expected to be A4 and index 9 the UserPaper row.
constexpr int kSampleDevicePapers = 10;  // A3 A4 A5 B4 B5 Letter Legal Tabloid Statement UserPaper

// Every margin of the sample's paper rows at 43 (the sample has 42).
const Edits kMargins43 = {{"margins = 42 42 42 42", "margins = 43 43 43 43"}};

// Starts from the default record, which the InstalledModel constructor builds, so a model must be
// alive before this is called. N-up, combination, booklet and duplex are then switched off, so
// that a test's expected numbers depend on the fields it sets itself. The caller gets its own copy
// and can change it without touching the default.
OEMDEV PlainRecord() {
  OEMDEV dev;
  std::memcpy(&dev, &DefaultOEMDEV(), sizeof dev);
  dev.nOrientation = 1;
  dev.bNup = 0;
  dev.nNup = 0;
  dev.bLayout = 0;
  dev.bMusenToji = 0;
  dev.nDuplex = 1;
  return dev;
}

// Builds a stored custom paper, with lengths in thousandths of a millimetre. The image fields are
// edge positions, not margins: with w = 100000 the right edge is 95600, which a list row later
// shows as a margin of 44 tenths. The four margins differ (42, 43, 44, 45), so a mix-up of sides
// shows. The zeroed entry supplies the terminator for names shorter than 20 units; a longer name
// is cut.
CustomPaperEntry Entry(const std::u16string& name, int16_t id, int32_t w, int32_t l) {
  CustomPaperEntry e{};
  for (size_t i = 0; i < name.size() && i < 20; ++i) e.szName[i] = name[i];
  e.nPaperId = id;
  e.nWidth = w;
  e.nLength = l;
  e.nImageLeft = 4200;
  e.nImageTop = 4300;
  e.nImageRight = w - 4400;
  e.nImageBottom = l - 4500;
  e.nUnit = 1;
  return e;
}

// Sizes and area are in thousandths of a millimetre, as the spooler expects. The area is given by
// its edges, so {1000, 0, 288000, 420000} is 287 mm wide but ends at 288 mm. The result is
// returned unchecked, and callers assert it.
BOOL AddUserForm(HANDLE printer, const char16_t* name, int32_t cx, int32_t cy, RECTL area) {
  FORM_INFO_1W form{};
  form.Flags = FORM_USER;
  form.pName = const_cast<LPWSTR>(name);
  form.Size = {cx, cy};
  form.ImageableArea = area;
  return AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form));
}

// Position (from 1) of a form in the spooler's order; 0 when absent.
int FormPosition(HANDLE printer, const std::u16string& name) {
  DWORD needed = 0, returned = 0;
  // The first call passes no buffer and serves just to learn the size; its failure is expected and
  // ignored.
  EnumFormsW(printer, 1, nullptr, 0, &needed, &returned);
  std::vector<BYTE> buffer(needed);
  if (!EnumFormsW(printer, 1, buffer.data(), needed, &needed, &returned)) return 0;
  // The form names are pointers into the same buffer, so they have to be compared while the vector
  // is still alive.
  const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < returned; ++i)
    if (Text(forms[i].pName) == name) return static_cast<int>(i + 1);
  // Positions start at 1, which leaves 0 free for "absent". A form's paper id is 0x1000 plus this
  // position.
  return 0;
}

// The list builders hand out their rows through a raw pointer to memory that LocalFree must
// release. With this deleter a unique_ptr frees them also when a failing ASSERT leaves the test
// early.
struct FreeList {
  void operator()(PaperOptionRow* p) const { LocalFree(p); }
};

// The doubled id is 0 when the paper has no link to a larger one, and the resolver then falls back
// to the paper itself. For A4 with output 358 the link gives 8, so the output is 8; for A3 the
// link gives 0, so the output stays 8.
TEST(PaperRowsById, DoublingAndOutputPaperResolution) {
  InstalledModel model;
  ASSERT_NE(model.desc, nullptr);
  ASSERT_NE(FindPaperSizeItem(model.desc, 9), nullptr);
  EXPECT_STREQ(FindPaperSizeItem(model.desc, 9)->szKeyword, "A4");
  EXPECT_EQ(FindPaperSizeItem(model.desc, 77), nullptr);

  // The doubled id depends on paper alone, so the four rows for paper 9 all expect 8, whatever
  // their output id. The resolved id depends on both columns.
  struct Case {
    int32_t paper, out, doubled, resolved;
  } cases[] = {
      {9, 358, 8, 8},                 // A4 -> A3
      {1, 358, 3, 3},                 // Letter -> Tabloid
      {11, 358, 9, 9},                // A5 -> A4
      {8, 358, 0, 8},                 // nothing links to A3: the paper itself
      {77, 358, 0, 77},               // unknown paper
      {256, 358, 256, 256},           // sized papers are their own double
      {515, 358, 515, 515},           //
      {0x1003, 358, 0x1003, 0x1003},  //
      {9, 356, 8, 9},                 // same size as the input
      {9, 357, 8, 9},                 //
      {9, 12, 8, 12},                 // an explicit output paper
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.paper << " -> " << c.out);
    EXPECT_EQ(FindDoubledPaperId(model.desc, c.paper), c.doubled);
    EXPECT_EQ(ResolveOutputPaperId(model.desc, c.paper, c.out), c.resolved);
  }
}

// A sized paper is doubled by taking its length as the new width and twice its width as the new
// length: 900 x 1600 becomes 1600 x 1800. A device paper takes the size of the row it links to, so
// A4 gives A3's 2970 x 4200.
TEST(PaperRowsById, OutputPaperDimensions) {
  InstalledModel model;
  struct Case {
    int16_t paper, out;
    int result;
    int32_t w, l;
  } cases[] = {
      {9, 358, 1, 2970, 4200},    // the doubled device paper's row, not swapped
      {9, 12, 1, 2570, 3640},     // B4
      {256, 358, 1, 1500, 2000},  // user size (1000 x 1500) doubled: (length, 2 x width)
      {256, 256, 1, 1200, 1800},  // the output user size
      {256, 357, 1, 1000, 1500},  // the input user size
      {512, 512, 1, 1100, 1700},  // custom paper as output: sizOutPaper
      {512, 357, 1, 900, 1600},   // custom paper as input: sizServerPaper
      {512, 358, 1, 1600, 1800},  // doubled custom paper
      {77, 357, 0, -1, -1},       // unknown device paper
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.paper << " -> " << c.out);
    OEMDEV dev = PlainRecord();
    dev.nPaperSize = c.paper;
    dev.nOutPaperSize = c.out;
    // The four sizes all differ, so the numbers that come back tell which field of the record was
    // read.
    dev.sizInUserDefPaperMM = {1000, 1500};
    dev.sizOutUserDefPaperMM = {1200, 1800};
    dev.sizOutPaper = {1100, 1700};
    dev.sizServerPaper = {900, 1600};
    // The array starts at -1 to show that a failed lookup leaves it untouched: the row for paper
    // 77 still expects -1 in both places.
    int32_t size[2] = {-1, -1};
    EXPECT_EQ(GetOutputPaperDimensions(model.desc, &dev, size), c.result);
    EXPECT_EQ(size[0], c.w);
    EXPECT_EQ(size[1], c.l);
  }
}

// The output flag chooses between the input and output fields of the record for sized papers; for
// a device paper such as A4 it makes no difference. Ids 517 and 0x1004 read the same two fields,
// so custom papers and forms share them. Their margins come out as the edited 43, like those of
// the device rows.
TEST(PaperRowsById, SizeAndMarginsOfEachKindOfPaper) {
  InstalledModel model(kMargins43);
  OEMDEV dev = PlainRecord();
  dev.sizInUserDefPaperMM = {1000, 1500};
  dev.sizOutUserDefPaperMM = {1200, 1800};
  dev.sizOutPaper = {1100, 1700};
  dev.sizServerPaper = {900, 1600};
  struct Case {
    int32_t id;
    int output, result;
    int32_t w, l, margin;
  } cases[] = {
      {9, 0, 1, 2100, 2970, 43},     {9, 1, 1, 2100, 2970, 43},      {256, 0, 1, 1000, 1500, 43},
      {256, 1, 1, 1200, 1800, 43},   {517, 0, 1, 900, 1600, 43},     {517, 1, 1, 1100, 1700, 43},
      {0x1004, 0, 1, 900, 1600, 43}, {0x1004, 1, 1, 1100, 1700, 43}, {77, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << (c.output ? " output" : " input"));
    // Unlike GetOutputPaperDimensions, this lookup clears its results on failure: paper 77 turns
    // the -1 values into zeros.
    int32_t size[2] = {-1, -1}, margins[4] = {-1, -1, -1, -1};
    EXPECT_EQ(GetPaperSizeAndMargins(nullptr, &dev, nullptr, c.id, c.output, size, margins), c.result);
    EXPECT_EQ(size[0], c.w);
    EXPECT_EQ(size[1], c.l);
    for (int32_t m : margins) EXPECT_EQ(m, c.margin);
  }
}

// Each ratio divides the output's printable length by the input's, in percent, and the smaller one
// wins so that both directions fit. With margins of 43, A4 prints 2014 x 2884 and Letter 2073 x
// 2708: the widths give 103, the lengths 94, so the zoom is 94. Where no ratio can be formed the
// answer is 100, which leaves the page unscaled.
TEST(ZoomToFit, RatiosOfThePrintableAreas) {
  InstalledModel model(kMargins43);
  // For the rounding row, 286 - 86 = 200 and 387 - 86 = 301, so the width ratio is exactly 150.5.
  // The length ratio is far larger and does not interfere. For the combination row, half of A4
  // prints 1394 wide, and 1394 / 2014 gives 69.
  struct Case {
    const char* what;
    int16_t paper, out;
    Size16 in, outSize;  // user sizes for paper 256
    uint8_t layout;
    int zoom;
  } cases[] = {
      {"A4 to A3: both ratios round to 143", 9, 8, {}, {}, 0, 143},
      {"A4 to Letter: the length ratio 94 is smaller than 103", 9, 1, {}, {}, 0, 94},
      {"A4 to Legal: the width ratio 103 is smaller than 120", 9, 5, {}, {}, 0, 103},
      {"150.5 rounds half away from zero", 256, 256, {286, 286}, {387, 10086}, 0, 151},
      {"double size", 9, 358, {}, {}, 0, 100},
      {"same size without a finishing area", 9, 357, {}, {}, 0, 100},
      {"same size with combination: the half sheet of A4", 9, 357, {}, {}, 1, 69},
      {"unknown input paper", 77, 8, {}, {}, 0, 100},
      {"input margins leave no printable area", 256, 8, {80, 80}, {}, 0, 100},
      {"output printable width exactly 0", 9, 256, {}, {86, 3000}, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OEMDEV dev = PlainRecord();
    dev.nPaperSize = c.paper;
    dev.nOutPaperSize = c.out;
    dev.sizInUserDefPaperMM = c.in;
    dev.sizOutUserDefPaperMM = c.outSize;
    dev.bLayout = c.layout;
    EXPECT_EQ(CalcZoomToFit(nullptr, &dev, nullptr, 0), c.zoom);
  }
}

// A device paper finds its half sheet through the description, and A5 and unknown papers have
// none. A sized paper computes it from the record, and no row is needed.
TEST(HalfSheetArea, DevicePapersSizedPapersAndFinishing) {
  InstalledModel model(kMargins43);
  OEMDEV dev = PlainRecord();
  dev.sizPaper = {2000, 3000};
  dev.sizOutPaper = {1000, 1600};
  PageArea area{};
  ASSERT_EQ(GetHalfSheetPageArea(model.desc, 9, 0, &dev, &area), 1);
  EXPECT_EQ(area.nWidth, 1480);
  EXPECT_EQ(area.nLength, 2100);
  EXPECT_EQ(area.nMarginLeft, 43);
  EXPECT_EQ(area.nMarginBottom, 43);
  EXPECT_EQ(GetHalfSheetPageArea(model.desc, 11, 0, &dev, &area), 0) << "A5 has no half sheet";
  EXPECT_EQ(GetHalfSheetPageArea(model.desc, 77, 0, &dev, nullptr), 0);

  // The sheet is cut across its length and turned: 2000 x 3000 becomes 1500 x 2000. With the flag
  // 0 the size comes from sizPaper; with 1, in the next call, it comes from sizOutPaper, so 1000 x
  // 1600 becomes 800 x 1000.
  ASSERT_EQ(GetHalfSheetPageArea(model.desc, 256, 0, &dev, &area), 1);
  EXPECT_EQ(area.nWidth, 1500);  // sheet length / 2
  EXPECT_EQ(area.nLength, 2000);
  ASSERT_EQ(GetHalfSheetPageArea(model.desc, 0x1002, 1, &dev, &area), 1);
  EXPECT_EQ(area.nWidth, 800);
  EXPECT_EQ(area.nLength, 1000);

  // Finishing areas: combination or bMusenToji; the sample does booklets itself (BookletPrint Driver).
  dev.nPaperSize = 9;
  dev.nOutPaperSize = 357;
  EXPECT_EQ(GetFinishingPageArea(model.desc, &dev, nullptr), 0);
  dev.nDuplex = 3;
  EXPECT_EQ(GetFinishingPageArea(model.desc, &dev, nullptr), 0);
  // The duplex kind goes back to 1 first, so that bMusenToji alone brings the finishing area.
  dev.nDuplex = 1;
  dev.bMusenToji = 1;
  ASSERT_EQ(GetFinishingPageArea(model.desc, &dev, &area), 1);
  EXPECT_EQ(area.nWidth, 1480);
}

// The edited BookletPrint value decides: with Driver, a booklet kind of nDuplex yields no
// finishing area, while with Device it yields the half sheet. Letter is 2159 x 2794, and half its
// length is the 1397 expected as width.
TEST(HalfSheetArea, BookletOnADeviceWithoutItsOwnBooklet) {
  InstalledModel model(Edits{{"BookletPrint = Driver", "BookletPrint = Device"}});
  OEMDEV dev = PlainRecord();
  dev.nPaperSize = 1;
  dev.nOutPaperSize = 357;
  dev.nDuplex = 4;
  PageArea area{};
  ASSERT_EQ(GetFinishingPageArea(model.desc, &dev, &area), 1);
  EXPECT_EQ(area.nWidth, 1397);  // Letter's half: Statement
  EXPECT_EQ(area.nLength, 2159);
}

// The override replaces the base class's TearDown, so it has to call it; the system facts are
// reset before that.
class PaperListTest : public tn47test::FreshStoreTest {
 protected:
  void TearDown() override {
    platform::ResetSystemFacts();
    FreshStoreTest::TearDown();
  }
};

// Custom papers are stored with the printer, and forms come from its spooler, so both need a
// handle. They are set up here, with server forms switched on, to show that a null handle still
// lists the ten device rows alone.
TEST_F(PaperListTest, NoPrinterHandleMeansDevicePapersOnly) {
  InstalledModel model;
  TestPrinter printer(WSTR("TN47 Office"));
  CustomPaperData data{};
  data.nCount = 2;
  data.Entries[0] = Entry(u"Postcard", 512, 100000, 148000);
  data.Entries[1] = Entry(u"Card", 513, 90000, 150000);
  ASSERT_TRUE(WriteCustomPaperData(printer.handle, &data));
  DevDMode dm{};
  dm.Options.UseServerForm = 1;
  OEMDEV dev = PlainRecord();
  // The handle slot of a record is never taken for a printer, even when it holds a live handle's value.
  dev.hPrinterSlot = reinterpret_cast<uint64_t>(printer.handle);
  EXPECT_EQ(CountPaperList(&dev, &dm, nullptr), kSampleDevicePapers);
  // An index past the end falls back to the record's own paper. The unary plus turns the field
  // into a temporary value, because the macro takes its arguments by reference.
  EXPECT_EQ(GetPaperListId(&dev, &dm, nullptr, kSampleDevicePapers), +dev.nPaperSize);
  EXPECT_EQ(FindPaperListIndex(&dev, &dm, nullptr, 512), -1);
  // More than 12 means the ten device rows, the two custom papers and at least one form from the
  // store.
  EXPECT_GT(CountPaperList(&dev, &dm, printer.handle), kSampleDevicePapers + 2);
}

// Server forms stay off in the first half, so the list has 12 entries and 11 is the last valid
// index. The second half switches them on for the same printer and record.
TEST_F(PaperListTest, DeviceRowsCustomPapersAndForms) {
  InstalledModel model;
  TestPrinter printer(WSTR("TN47 Office"));
  CustomPaperData data{};
  data.nCount = 2;
  // The width 100999 is chosen to tell truncation from rounding: it must read 1009 tenths, not
  // 1010.
  data.Entries[0] = Entry(u"Postcard", 512, 100999, 148000);
  data.Entries[1] = Entry(u"", 513, 90000, 150000);
  for (int i = 0; i < 20; ++i) data.Entries[1].szName[i] = u'N';  // no terminator
  ASSERT_TRUE(WriteCustomPaperData(printer.handle, &data));
  OEMDEV dev = PlainRecord();
  dev.sizInUserDefPaperMM = {1111, 2222};
  DevDMode dm{};

  ASSERT_EQ(CountPaperList(&dev, &dm, printer.handle), kSampleDevicePapers + 2);
  const int d = kSampleDevicePapers;
  EXPECT_EQ(GetPaperListId(&dev, &dm, printer.handle, 1), 9);
  EXPECT_EQ(GetPaperListId(&dev, &dm, printer.handle, d), 512);
  EXPECT_EQ(GetPaperListId(&dev, &dm, printer.handle, d + 1), 513);
  // Index 12 lies just past the end and -1 just before the start. Both give the record's paper id
  // instead of an error, so a caller cannot tell them from a real entry by the id alone;
  // GetPaperListSize returns 0 for the same index.
  EXPECT_EQ(GetPaperListId(&dev, &dm, printer.handle, d + 2), +dev.nPaperSize);
  EXPECT_EQ(GetPaperListId(&dev, &dm, printer.handle, -1), +dev.nPaperSize);
  EXPECT_EQ(FindPaperListIndex(&dev, &dm, printer.handle, 513), d + 1);
  WCHAR name[64];
  ASSERT_EQ(GetPaperListName(&dev, &dm, printer.handle, 1, name, 64), 1);
  EXPECT_EQ(Text(name), u"A4");
  ASSERT_EQ(GetPaperListName(&dev, &dm, printer.handle, d + 1, name, 64), 1);
  // The stored name fills its 20 units without a terminator. The reader keeps 19 of them and ends
  // the text itself, instead of running on into the next field.
  EXPECT_EQ(Text(name), std::u16string(19, u'N'));
  // A buffer of 5 units holds four letters and the terminator. The shortened name still counts as
  // success.
  ASSERT_EQ(GetPaperListName(&dev, &dm, printer.handle, d, name, 5), 1);
  EXPECT_EQ(Text(name), u"Post");
  int32_t size[2] = {};
  ASSERT_EQ(GetPaperListSize(&dev, &dm, printer.handle, d, size), 1);
  EXPECT_EQ(size[0], 1009);  // 0.001 mm truncated to 0.1 mm
  EXPECT_EQ(size[1], 1480);
  ASSERT_EQ(GetPaperListSize(&dev, &dm, printer.handle, d - 1, size), 1);  // UserPaper: the record's user size
  EXPECT_EQ(size[0], 1111);
  EXPECT_EQ(size[1], 2222);
  EXPECT_EQ(GetPaperListSize(&dev, &dm, printer.handle, d + 2, size), 0);

  // With server forms: a form keeps the id of its place among all forms.
  ASSERT_TRUE(AddUserForm(printer.handle, u"Banner 300", 300000, 450000, {0, 0, 300000, 450000}));
  dm.Options.UseServerForm = 1;
  // The position counts all forms of the spooler, also those the list leaves out, so the id cannot
  // be worked out from the list index.
  const int bannerId = 0x1000 + FormPosition(printer.handle, u"Banner 300");
  const int at = FindPaperListIndex(&dev, &dm, printer.handle, bannerId);
  ASSERT_GE(at, d + 2);
  ASSERT_EQ(GetPaperListName(&dev, &dm, printer.handle, at, name, 64), 1);
  EXPECT_EQ(Text(name), u"Banner 300");
  ASSERT_EQ(GetPaperListSize(&dev, &dm, printer.handle, at, size), 1);
  EXPECT_EQ(size[0], 3000);
  // Built-in forms named like a device paper are never listed.
  EXPECT_EQ(FindPaperListIndex(&dev, &dm, printer.handle, 0x1000 + FormPosition(printer.handle, u"A4")), -1);
}

TEST_F(PaperListTest, TheThirdFormIs0x1003WhenTheFirstTwoAreRefused) {
  // The store's first forms are Letter, Letter Small and Tabloid. Letter is a device paper's name, Letter Small
  // is the printer's custom paper's name; the device's Tabloid row is named differently here.
  InstalledModel model(Edits{{"name = \"Tabloid\"", "name = \"Ledger 11x17\""}});
  TestPrinter printer(WSTR("TN47 Office"));
  // The expected id 0x1003 rests on the order of the store's forms, so that order is checked
  // before anything is built on it.
  ASSERT_EQ(FormPosition(printer.handle, u"Tabloid"), 3);
  CustomPaperData data{};
  data.nCount = 1;
  data.Entries[0] = Entry(u"Letter Small", 512, 100000, 148000);
  ASSERT_TRUE(WriteCustomPaperData(printer.handle, &data));
  OEMDEV dev = PlainRecord();
  DevDMode dm{};
  dm.Options.UseServerForm = 1;
  // Index 11 follows ten device rows and one custom paper, so it is the first form listed. Its id
  // is still 0x1003 and not 0x1001, because the two refused forms keep their places in the count.
  EXPECT_EQ(GetPaperListId(&dev, &dm, printer.handle, kSampleDevicePapers + 1), 0x1003);

  PaperOptionRow* raw = nullptr;
  // The third argument is 1 here, and the built-in Tabloid form gets a row. With 0, as in
  // PaperSizeOptionListRows, built-in forms are left out.
  const int rows = BuildPaperSizeOptionList(WSTR("TN47 Office"), &data, 1, &raw, nullptr);
  std::unique_ptr<PaperOptionRow, FreeList> list(raw);
  ASSERT_GT(rows, kSampleDevicePapers + 1);
  const PaperOptionRow& form = list.get()[kSampleDevicePapers + 1];
  EXPECT_STREQ(form.szKeyword, "ServerPaper");
  EXPECT_EQ(form.nValue, 0x1003);
  EXPECT_EQ(form.nId, 0x1003);
  EXPECT_EQ(Text(form.szDisplayName), u"Tabloid");
}

// Of the three user forms, Tiny is too small and Postcard has the name of a custom paper, so only
// Banner 300 remains: ten device rows, one custom paper and one form make 12 rows.
TEST_F(PaperListTest, PaperSizeOptionListRows) {
  InstalledModel model;
  TestPrinter printer(WSTR("TN47 Office"));
  ASSERT_TRUE(AddUserForm(printer.handle, u"Tiny", 50000, 50000, {0, 0, 50000, 50000}));
  ASSERT_TRUE(AddUserForm(printer.handle, u"Postcard", 100000, 148000, {0, 0, 100000, 148000}));
  // The width 300001 is one thousandth of a millimetre over 3000 tenths, which makes the rounding
  // visible: the row must say 3001.
  ASSERT_TRUE(AddUserForm(printer.handle, u"Banner 300", 300001, 450000, {0, 0, 300001, 450000}));
  CustomPaperData data{};
  data.nCount = 1;
  data.Entries[0] = Entry(u"Postcard", 512, 100000, 148000);

  PaperOptionRow* raw = nullptr;
  const int rows = BuildPaperSizeOptionList(WSTR("TN47 Office"), &data, 0, &raw, nullptr);
  std::unique_ptr<PaperOptionRow, FreeList> list(raw);
  ASSERT_EQ(rows, kSampleDevicePapers + 2) << "built-in forms, a form too small and a name clash are left out";
  const PaperOptionRow* r = list.get();
  // The closing row is not part of the returned count, so the array holds one row more than rows.
  EXPECT_EQ(r[rows].szKeyword[0], '\0') << "the list ends with an empty row";

  const PaperOptionRow& a4 = r[1];
  EXPECT_EQ(a4.nSize, 188);
  EXPECT_STREQ(a4.szKeyword, "A4");
  EXPECT_EQ(a4.nValue, 9);
  EXPECT_EQ(a4.nId, 9);
  EXPECT_EQ(a4.nIconId, FindPaperSizeItem(model.desc, 9)->nIconId);
  EXPECT_EQ(Text(a4.szDisplayName), u"A4");
  EXPECT_EQ(a4.nWidth, 2100);
  EXPECT_EQ(a4.nMarginRight, 42);

  const PaperOptionRow& custom = r[kSampleDevicePapers];
  EXPECT_STREQ(custom.szKeyword, "CustomPaper");
  EXPECT_EQ(custom.nId, 512);
  EXPECT_EQ(custom.nIconId, 32515);
  EXPECT_EQ(Text(custom.szDisplayName), u"Postcard");
  EXPECT_EQ(custom.nWidth, 1000);
  // A custom paper also keeps its exact length in thousandths, next to the rounded tenths. A
  // form's row leaves its exact width at 0.
  EXPECT_EQ(custom.nLengthUm, 148000);
  EXPECT_EQ(custom.nMarginLeft, 42);
  EXPECT_EQ(custom.nMarginTop, 43);
  EXPECT_EQ(custom.nMarginRight, 44);   // width - right edge
  EXPECT_EQ(custom.nMarginBottom, 45);  // length - bottom edge
  EXPECT_EQ(custom.nUnit, 1);

  const PaperOptionRow& form = r[kSampleDevicePapers + 1];
  EXPECT_STREQ(form.szKeyword, "ServerPaper");
  EXPECT_EQ(form.nId, 0x1000 + FormPosition(printer.handle, u"Banner 300"));
  EXPECT_EQ(form.nWidth, 3001);  // rounded up
  EXPECT_EQ(form.nLength, 4500);
  EXPECT_EQ(form.nWidthUm, 0);
  // The form was added with an imageable area covering the whole sheet, yet its row takes the
  // margins of the UserPaper row.
  EXPECT_EQ(form.nMarginTop, model.desc->UserPaperRowMargins[1]);
  EXPECT_EQ(form.bFitsCustomRange, 1);

  // The output list: output sizes, custom papers, then the forms that fit the custom ranges.
  PaperOptionRow* rawOut = nullptr;
  // The output list takes its forms from the finished input list r, so that list must be built
  // first and still be alive here.
  const int outRows = BuildOutPaperSizeOptionList(&data, r, &rawOut);
  std::unique_ptr<PaperOptionRow, FreeList> out(rawOut);
  const int outputSizes = OptionListCount(model.desc->OutPaperSizeList);
  ASSERT_EQ(outRows, outputSizes + 2);
  EXPECT_EQ(out.get()[0].nId, 357);
  EXPECT_STREQ(out.get()[outputSizes].szKeyword, "OutCustomPaper");
  // The form's row is carried over byte for byte and keeps its ServerPaper keyword, whereas the
  // custom paper gets a keyword of its own for the output list.
  EXPECT_EQ(std::memcmp(&out.get()[outputSizes + 1], &form, sizeof form), 0);
}

// The stored count is data and is limited to 0 to 10 before it is used: 11 and 32767 give ten
// rows, -1 and -32768 give none. All ten entries are filled, so the number of rows depends on the
// count alone.
TEST_F(PaperListTest, CustomPaperRecordsAreBounded) {
  InstalledModel model;
  CustomPaperData data{};
  for (int i = 0; i < 10; ++i) data.Entries[i] = Entry(u"Paper", static_cast<int16_t>(512 + i), 100000, 148000);
  struct Case {
    int16_t count;
    int rows;
  } cases[] = {{3, 3}, {10, 10}, {11, 10}, {32767, 10}, {-1, 0}, {-32768, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    data.nCount = c.count;
    PaperOptionRow* raw = nullptr;
    std::unique_ptr<PaperOptionRow, FreeList> list;
    // Without a printer name no forms are added, so the result is the device rows plus the custom
    // papers.
    const int rows = BuildPaperSizeOptionList(nullptr, &data, 0, &raw, nullptr);
    // The owner takes over the rows here and lives to the end of the loop body, because the output
    // builder below still reads them through raw.
    list.reset(raw);
    EXPECT_EQ(rows, kSampleDevicePapers + c.rows);
    PaperOptionRow* rawOut = nullptr;
    const int outRows = BuildOutPaperSizeOptionList(&data, raw, &rawOut);
    LocalFree(rawOut);
    EXPECT_EQ(outRows, OptionListCount(model.desc->OutPaperSizeList) + c.rows);
  }
}

// Two answers are checked: whether a form may be listed, and whether it fits the normal or long
// range. The form of 3300 x 4800 tenths passes through the large range, so it is accepted but does
// not fit. At 1480 x 2100 the width misses the minimum of 1500, and only the exact match with A5
// lets the form in; one thousandth more in length and it is refused.
TEST(CustomForms, AcceptanceAndFit) {
  // Normal range 1500-3200 x 1480-4572 (so A5 lies outside every range), long 1000-3200 x 4573-12000, large
  // 3000-3300 x 1480-4877, all inside the widened UserPaper row.
  InstalledModel model(Edits{{"min = 900\nmax = 3200\ndefault = 2100", "min = 1500\nmax = 3200\ndefault = 2100"},
                             {"[UserLargePaper_Width] pair\nmin = 900", "[UserLargePaper_Width] pair\nmin = 3000"},
                             {"maxwidth = 3200\n  maxlength = 4572", "maxwidth = 3300\n  maxlength = 12000"}});
  CustomPaperData data{};
  data.nCount = 1;
  data.Entries[0] = Entry(u"My Card", 512, 200000, 250000);
  struct Case {
    const char16_t* name;
    int32_t cx, cy;
    int accepted, fits;
  } cases[] = {
      {u"Office", 210000, 297000, 1, 1},   {u"Wide", 250000, 200000, 1, 1},
      {u"Banner", 300000, 1000000, 1, 1},   // long range
      {u"Large", 330000, 480000, 1, 0},     // large range only
      {u"A5 form", 148000, 210000, 1, 0},   // outside every range, but A5's exact size
      {u"Near A5", 148000, 210001, 0, 0},   //
      {u"Tiny", 50000, 50000, 0, 0},        //
      {u"Ledger", 420000, 297000, 0, 0},    // wider than the UserPaper row
      {u"Letter", 215900, 279400, 0, 0},    // a device paper's name
      {u"My Card", 200000, 250000, 0, 0},   // a custom paper's name
      {u"My Card ", 200000, 250000, 1, 1},  // names compare exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    FORM_INFO_1W form{};
    form.pName = const_cast<LPWSTR>(c.name);
    form.Size = {c.cx, c.cy};
    int32_t fits = -1;
    EXPECT_EQ(IsCustomFormAcceptable(&data, &form, &fits), c.accepted);
    // The fit flag is compared for accepted forms alone; nothing is expected of it after a
    // refusal.
    if (c.accepted) {
      EXPECT_EQ(fits, c.fits);
    }
  }
  FORM_INFO_1W form{};
  form.pName = const_cast<LPWSTR>(u"My Card");
  form.Size = {200000, 250000};
  EXPECT_EQ(IsCustomFormAcceptable(nullptr, &form, nullptr), 1) << "without custom papers no name clashes";
}

// The same 250000 x 200000 form is accepted in AcceptanceAndFit, where the option stays at
// Disable. With Enable, a form wider than long is refused, and swapping its sides is enough to get
// it in.
TEST(CustomForms, UprightOnlyDevices) {
  InstalledModel model(Edits{{"Paper_L_LargerThan_W = Disable", "Paper_L_LargerThan_W = Enable"}});
  FORM_INFO_1W form{};
  form.pName = const_cast<LPWSTR>(u"Wide");
  form.Size = {250000, 200000};
  EXPECT_EQ(IsCustomFormAcceptable(nullptr, &form, nullptr), 0);
  form.Size = {200000, 250000};
  EXPECT_EQ(IsCustomFormAcceptable(nullptr, &form, nullptr), 1);
}

TEST_F(PaperListTest, WideFormsFollowTheChosenMachinesPrintableWidth) {
  // Printable-width mode 3; the C55 machine prints 300 mm wide, the C45 287 mm.
  InstalledModel model(
      Edits{{"CustomPaperType = TYPE2", "CustomPaperType = TYPE3"},
            {"PrintRatePPM = 55\n  PrintableWidth = 2870", "PrintRatePPM = 55\n  PrintableWidth = 3000"}});
  ASSERT_EQ(model.desc->CustomPaperType, 3);
  TestPrinter printer(WSTR("TN47 Office"));
  // The three forms share one size and differ in their imageable areas. Wide Strip and Wide
  // Shifted are both 287 mm wide inside, but the shifted one ends at 288 mm. The machine that
  // prints 287 mm takes the strip alone, so the right edge decides, not the width of the area.
  ASSERT_TRUE(AddUserForm(printer.handle, u"Wide Full", 295000, 420000, {0, 0, 295000, 420000}));
  ASSERT_TRUE(AddUserForm(printer.handle, u"Wide Strip", 295000, 420000, {0, 0, 287000, 420000}));
  ASSERT_TRUE(AddUserForm(printer.handle, u"Wide Shifted", 295000, 420000, {1000, 0, 288000, 420000}));
  const DeviceOptionItem* machine = DeviceOptionList();
  ASSERT_NE(machine, nullptr);
  while (machine->szKeyword[0] && std::strcmp(machine->szKeyword, "OpMachine") != 0) ++machine;
  // The search also stops at the empty row that ends the list, so the keyword is checked before
  // nIndex is used.
  ASSERT_STREQ(machine->szKeyword, "OpMachine");

  auto* ctx = new DocSheetContext;
  InitDocSheetContext(ctx);
  ctx->devOption = DefaultDevOption();
  PROPSHEETPAGEW page{};
  // The list builder finds the chosen machine through the page: lParam leads to the context, and
  // the context holds the device options.
  page.lParam = reinterpret_cast<LPARAM>(ctx);
  struct Case {
    int machine;
    std::vector<std::u16string> forms;
  } cases[] = {{0, {u"Wide Strip"}}, {1, {u"Wide Full", u"Wide Strip", u"Wide Shifted"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    // Changing the selection in the same context is enough; the next list is built from the new
    // value.
    ctx->devOption.Option[machine->nIndex] = c.machine;
    PaperOptionRow* raw = nullptr;
    const int rows = BuildPaperSizeOptionList(WSTR("TN47 Office"), nullptr, 0, &raw, &page);
    std::unique_ptr<PaperOptionRow, FreeList> list(raw);
    std::vector<std::u16string> forms;
    // No custom papers are passed, so the forms begin right after the device rows.
    for (int i = kSampleDevicePapers; i < rows; ++i) forms.push_back(Text(raw[i].szDisplayName));
    EXPECT_EQ(forms, c.forms);
  }
  delete ctx;
}

// A list gets its closing "unknown" row only if the description has a text for it that is not
// empty. The weights have no such section and the colours an empty text, so both keep their plain
// length.
TEST(MediaLists, SixListsWithTheirUnknownRows) {
  const std::string extra =
      "\n[MediaTypeList_Size] strings\nMediaTypeList_Size_Unknown = \"Any size\"\n"
      "\n[MediaTypeList_Orient] strings\nmediatypelist_portrait = \"Portrait\"\n"
      "MediaTypeList_Orient_Unknown = \"Any orientation of the paper, whichever way it lies in the tray\"\n"
      "\n[MediaTypeList_Type] strings\nMediaTypeList_Type_Unknown = \"Any type\"\n"
      "\n[MediaTypeList_Color] strings\nMediaTypeList_Color_Unknown = \"\"\n"
      "\n[MediaTypeList_Hole] strings\nMediaTypeList_Hole_Unknown = \"Any\"\n";
  InstalledModel model(Edits{}, extra);
  MediaTypeLists* lists = BuildMediaTypeLists(model.file);
  ASSERT_NE(lists, nullptr);
  const int outSizes = OptionListCount(model.desc->OutPaperSizeList);
  // The size list leaves out two entries of the output sizes and adds the unknown row. The first
  // one kept is OutA3, although the output list itself begins with 357.
  ASSERT_EQ(OptionListCount(lists->sizes), outSizes - 2 + 1);
  EXPECT_STREQ(lists->sizes[0].szKeyword, "OutA3");
  EXPECT_EQ(lists->sizes[0].nSize, 144);
  EXPECT_EQ(lists->sizes[0].nIconId, 32515);
  const OptionItem& unknownSize = lists->sizes[outSizes - 2];
  EXPECT_STREQ(unknownSize.szKeyword, "MediaTypeList_Size_Unknown");
  EXPECT_EQ(unknownSize.nValue, -1);
  EXPECT_EQ(Text(unknownSize.szDisplayName), u"Any size");

  ASSERT_EQ(OptionListCount(lists->orientations), 2) << "no landscape text";
  EXPECT_EQ(lists->orientations[0].nValue, 1);
  EXPECT_EQ(lists->orientations[1].nValue, -1);
  // The orientation text is longer than its field and is cut to 47 units, which leaves room for
  // the terminator.
  EXPECT_EQ(Text(lists->orientations[1].szDisplayName).size(), 47u);

  const int types = OptionListCount(model.desc->MediaTypeList);
  ASSERT_EQ(OptionListCount(lists->types), types + 1);
  EXPECT_EQ(lists->types[types].nValue, -1);
  EXPECT_EQ(OptionListCount(lists->weights), OptionListCount(model.desc->MediaWeightList));
  EXPECT_EQ(OptionListCount(lists->colors), OptionListCount(model.desc->MediaColorList)) << "an empty text adds no row";
  const int holes = OptionListCount(model.desc->MediaPrePunchedList);
  ASSERT_EQ(OptionListCount(lists->prePunched), holes + 1);
  // The unknown row for holes has the value 255, where sizes, orientations and types use -1.
  EXPECT_EQ(lists->prePunched[holes].nValue, 255);
  FreeMediaTypeLists(lists);

  WCHAR text[48];
  // Section and key are found whatever their case, but the key must match in full: the name
  // without its last letter finds nothing.
  EXPECT_EQ(ReadMediaListText(model.file, "mediatypelist_size", "MEDIATYPELIST_SIZE_UNKNOWN", text), 1);
  EXPECT_EQ(Text(text), u"Any size");
  EXPECT_EQ(ReadMediaListText(model.file, "MediaTypeList_Size", "MediaTypeList_Size_Unknow", text), 0);
  EXPECT_EQ(ReadMediaListText(model.file, "NoSuchSection", "MediaTypeList_Size_Unknown", text), 0);
}

}  // namespace
