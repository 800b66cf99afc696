// Sheet decisions and normalisers over the sample model (a four-edge device) and a two-edge variant: printed
// sheet orientation, binding edges, duplex direction, tray media and the normalisers.
#include "sheet_decisions.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <memory>
#include <string>

#include "desc_lists.h"
#include "disp_strings.h"
#include "normalizers.h"
#include "oemdev_builder.h"
#include "paper_fixture.h"
#include "paper_lookups.h"
#include "sheet_context.h"

namespace {

using papertest::Edits;
using papertest::InstalledModel;
using papertest::TestPrinter;

// The two kinds of device number their edges differently. With 2Bind, nBinding is 14 for automatic
// or 15, 16 or 17 for a fixed edge; with 4Bind it is a position such as 0 to 7. A record made for
// one kind is therefore out of range on the other.
const Edits kTwoEdge = {{"BindingEdge = 4Bind", "BindingEdge = 2Bind"}};

// Gives a single-sided A4 record with automatic binding, taken from the installed model's
// defaults, so a model must exist first. The size in sizPaper matches paper 9; a test that changes
// nPaperSize alone leaves sizPaper at A4.
OEMDEV Record(uint8_t orientation, uint8_t bNup = 0, uint8_t nNup = 0, uint8_t layout = 0) {
  OEMDEV dev;
  std::memcpy(&dev, &DefaultOEMDEV(), sizeof dev);
  dev.nOrientation = orientation;
  dev.bNup = bNup;
  dev.nNup = nNup;
  dev.bLayout = layout;
  dev.bMusenToji = 0;
  dev.nDuplex = 1;
  dev.nPaperSize = 9;
  dev.nOutPaperSize = 357;
  dev.sizPaper = {2100, 2970};
  dev.nBinding = kBindingAuto;
  return dev;
}

// The two functions answer different questions and can disagree. A 2-up landscape document has a
// portrait sheet; adding combination makes the effective orientation landscape again, while the
// printed sheet is still not landscape. The 2-up and 6-up kinds turn the sheet, and 4-up keeps it.
TEST(SheetOrientation, EffectiveOrientationAndPrintedSheet) {
  InstalledModel model;  // BookletPrint Driver
  struct Case {
    const char* what;
    uint8_t orientation, bNup, nNup, layout, duplex;
    int effective, landscape;
  } cases[] = {
      {"portrait", 1, 0, 0, 0, 1, 1, 0},
      {"landscape", 2, 0, 0, 0, 1, 2, 1},
      {"2-up landscape gives a portrait sheet", 2, 1, 1, 0, 1, 1, 0},
      {"2-up landscape with combination is landscape again", 2, 1, 1, 1, 1, 2, 0},
      {"2-up portrait", 1, 1, 1, 0, 1, 2, 1},
      {"6-up portrait", 1, 1, 3, 0, 1, 2, 1},
      {"4-up keeps the orientation", 2, 1, 2, 0, 1, 2, 1},
      {"poster with combination keeps the document orientation", 2, 1, 8, 1, 1, 2, 1},
      {"combination turns a plain sheet", 1, 0, 0, 1, 1, 2, 0},
      {"booklet turns the sheet", 1, 0, 0, 0, 3, 2, 0},
      {"N-up off ignores nNup", 1, 0, 1, 0, 1, 1, 0},
      {"kind 6 is outside the rules", 2, 1, 6, 1, 1, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OEMDEV dev = Record(c.orientation, c.bNup, c.nNup, c.layout);
    dev.nDuplex = c.duplex;
    EXPECT_EQ(GetEffectiveOrientation(model.desc, c.orientation, &dev), c.effective);
    // The result has three values: for an N-up kind outside the rules it is -1, which would count
    // as true in a plain condition.
    EXPECT_EQ(IsPrintedSheetLandscape(&dev), c.landscape);
  }
  // Square paper counts as portrait, also as a square user size.
  OEMDEV square = Record(2);
  square.sizPaper = {2000, 2000};
  EXPECT_EQ(IsPrintedSheetLandscape(&square), 0);
  square.sizPaper = {2000, 3000};
  // For paper 256 the size comes from the user fields. sizPaper says 2000 x 3000 here, which in
  // landscape would not be square, so the result 0 shows that 1500 x 1500 was used.
  square.nPaperSize = 256;
  square.sizInUserDefPaperMM = {1500, 1500};
  EXPECT_EQ(IsPrintedSheetLandscape(&square), 0);
}

TEST(BindingEdges, AutomaticEdgeAndDuplexDirection) {
  // Letter's row binds the other way round.
  InstalledModel model(kTwoEdge, "");
  // The row belongs to this model's description, so the changed value lasts as long as the model.
  // With nAutoBinding 1 the automatic edges swap: 17 for portrait and 15 for landscape.
  const_cast<PaperSizeItem*>(FindPaperSizeItem(model.desc, 1))->nAutoBinding = 1;
  struct Case {
    const char* what;
    int16_t paper;
    uint8_t orientation, binding, duplex;
    int edge;
    // True when the binding edge is the long side of the sheet: 15 on portrait, 17 on landscape.
    // Letter in portrait binds on 17, its short side, so the answer is false; the fixed right edge
    // 16 on a landscape sheet is a short side as well.
    bool noTumble;
  } cases[] = {
      {"A4 portrait: long edge", 9, 1, 14, 2, 15, true},
      {"A4 landscape: top edge", 9, 2, 14, 2, 17, true},
      {"Letter portrait binds on top", 1, 1, 14, 2, 17, false},
      {"Letter landscape binds on the long edge", 1, 2, 14, 2, 15, false},
      {"custom size follows the UserPaper row", 256, 1, 14, 2, 15, true},
      {"unknown paper", 77, 2, 14, 2, 15, false},
      {"fixed right edge on a landscape sheet", 9, 2, 16, 2, 16, false},
      {"fixed top edge on a portrait sheet", 9, 1, 17, 2, 17, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OEMDEV dev = Record(c.orientation);
    dev.nPaperSize = c.paper;
    dev.nBinding = c.binding;
    dev.nDuplex = c.duplex;
    EXPECT_EQ(GetBindingEdge(model.desc, c.orientation, &dev), c.edge);
    EXPECT_EQ(IsDuplexNoTumble(model.desc, c.orientation, &dev), c.noTumble);
  }
}

TEST(BindingEdges, BookletOnADeviceWithoutItsOwnBooklet) {
  // Portrait 15 and landscape 17 whatever the paper's row says.
  InstalledModel device(Edits{{"BookletPrint = Driver", "BookletPrint = Device"}});
  // With this value the row asks for 17 in portrait. A booklet must still get 15, which shows that
  // the row is passed over.
  const_cast<PaperSizeItem*>(FindPaperSizeItem(device.desc, 9))->nAutoBinding = 1;
  OEMDEV dev = Record(1);
  dev.nDuplex = 3;
  EXPECT_EQ(GetAutoBindingEdge(device.desc, 9, 1, &dev), 15);
  EXPECT_EQ(GetAutoBindingEdge(device.desc, 9, 2, &dev), 17);
  // Plain duplex goes by the paper's row again, so the same portrait sheet now binds on 17.
  dev.nDuplex = 2;
  EXPECT_EQ(GetAutoBindingEdge(device.desc, 9, 1, &dev), 17);
}

// The sheet stays a portrait A4 throughout, so nBinding alone makes the difference. Positions 0 to
// 3, 10 and 12 turn without tumble; 4, 7 and 11 tumble.
TEST(BindingEdges, FourEdgePositionsAndTumble) {
  InstalledModel model;
  struct Case {
    uint8_t binding;
    bool noTumble;
  } cases[] = {{0, true}, {1, true}, {2, true}, {3, true}, {4, false}, {7, false}, {10, true}, {12, true}, {11, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.binding));
    OEMDEV dev = Record(1);
    dev.nBinding = c.binding;
    EXPECT_EQ(IsDuplexNoTumble(model.desc, 1, &dev), c.noTumble);
  }
}

// A portrait sheet uses the positions 0, 1, 6 and 7, and a landscape sheet 2, 3, 4 and 5. A
// position of the other set moves to its twin (0 and 2, 1 and 3, 6 and 4, 7 and 5); a number in
// neither set becomes 0 or 2. The printed sheet counts, not the document: 2-up landscape prints
// portrait, so 2 becomes 0.
TEST(BindingEdges, NormaliseForTheSheet) {
  struct Case {
    const char* what;
    uint8_t orientation, bNup, nNup, binding, expected;
  } cases[] = {
      {"portrait keeps 0", 1, 0, 0, 0, 0},       {"portrait keeps 7", 1, 0, 0, 7, 7},
      {"portrait: 2 -> 0", 1, 0, 0, 2, 0},       {"portrait: 3 -> 1", 1, 0, 0, 3, 1},
      {"portrait: 4 -> 6", 1, 0, 0, 4, 6},       {"portrait: 5 -> 7", 1, 0, 0, 5, 7},
      {"portrait: 9 -> 0", 1, 0, 0, 9, 0},       {"landscape: 0 -> 2", 2, 0, 0, 0, 2},
      {"landscape: 1 -> 3", 2, 0, 0, 1, 3},      {"landscape: 6 -> 4", 2, 0, 0, 6, 4},
      {"landscape: 7 -> 5", 2, 0, 0, 7, 5},      {"landscape: 14 -> 2", 2, 0, 0, 14, 2},
      {"landscape keeps 5", 2, 0, 0, 5, 5},      {"2-up landscape prints portrait: 2 -> 0", 2, 1, 1, 2, 0},
      {"kind 6 changes nothing", 2, 1, 6, 0, 0},
  };
  InstalledModel fourEdge;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OEMDEV dev = Record(c.orientation, c.bNup, c.nNup);
    dev.nBinding = c.binding;
    // The return value reports a real change, so a position that was already right gives 0.
    EXPECT_EQ(NormalizeBindingEdge(&dev), c.binding != c.expected ? 1 : 0);
    EXPECT_EQ(dev.nBinding, c.expected);
  }
}

// Any edge outside 14 to 17 tried here falls back to 14, automatic, including 3, which would be a
// valid position on a four-edge device.
TEST(BindingEdges, NormaliseOnTwoEdgeDevices) {
  InstalledModel model(kTwoEdge);
  struct Case {
    uint8_t binding, expected;
  } cases[] = {{14, 14}, {15, 15}, {16, 16}, {17, 17}, {3, 14}, {13, 14}, {18, 14}, {200, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.binding));
    OEMDEV dev = Record(2);
    dev.nBinding = c.binding;
    EXPECT_EQ(NormalizeBindingEdge(&dev), c.binding != c.expected ? 1 : 0);
    EXPECT_EQ(dev.nBinding, c.expected);
  }
}

// The application's duplex direction is turned into a binding edge while the record is on
// automatic. A short-edge request on plain A4 portrait cannot use the automatic 15, so the edge is
// fixed at 17; a long-edge request agrees with 15 and the record stays automatic at 14. An edge
// the user fixed, such as 16, is kept.
TEST(DuplexFromApplication, TwoEdgeBindingFromTheDuplexDirection) {
  InstalledModel model(kTwoEdge);
  struct Case {
    const char* what;
    uint8_t orientation, bNup, nNup, layout, binding;
    short dmDuplex, dmOrientation;
    int expected;
  } cases[] = {
      // A4 portrait: automatic edge 15; landscape: 17.
      {"plain, short edge, portrait: rule A turns 15 into 17", 1, 0, 0, 0, 14, 3, 1, 17},
      {"plain, long edge, portrait: rule B keeps the automatic edge", 1, 0, 0, 0, 14, 2, 1, 14},
      {"plain, short edge, landscape: rule A turns 17 into 15", 2, 0, 0, 0, 14, 3, 2, 15},
      {"plain, long edge, landscape: rule B, automatic 17 stays", 2, 0, 0, 0, 14, 2, 2, 14},
      {"2-up portrait (landscape sheet, c 17), long edge: rule A", 1, 1, 1, 0, 14, 2, 2, 15},
      {"2-up portrait, short edge: rule B", 1, 1, 1, 0, 14, 3, 1, 15},
      {"combination, plain, long edge: rule A", 1, 0, 0, 1, 14, 2, 2, 15},
      {"combination and 2-up, long edge: rule B", 1, 1, 1, 1, 14, 2, 1, 14},
      {"a fixed edge stays", 1, 0, 0, 0, 16, 3, 1, 16},
      {"bNup 2 is outside the table", 1, 2, 1, 0, 14, 3, 1, 14},
      {"simplex changes only nDuplex", 1, 0, 0, 0, 14, 1, 1, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OEMDEV dev = Record(c.orientation, c.bNup, c.nNup, c.layout);
    dev.nBinding = c.binding;
    DEVMODEW dm{};
    dm.dmDuplex = c.dmDuplex;
    dm.dmOrientation = c.dmOrientation;
    // Every case starts with nDuplex 1 and ends with 2, also the one whose dmDuplex is 1; there
    // the binding just stays as it was.
    EXPECT_EQ(SetBindingEdgeFromDuplex(&dev, &dm), 1) << "nDuplex 1 -> 2 is a change";
    EXPECT_EQ(dev.nDuplex, 2);
    EXPECT_EQ(dev.nBinding, c.expected);
  }
  OEMDEV dev = Record(1);
  // With nDuplex already 2 and a fixed edge there is nothing left to change, so the result is 0.
  dev.nDuplex = 2;
  dev.nBinding = 16;
  DEVMODEW dm{};
  dm.dmDuplex = 3;
  dm.dmOrientation = 1;
  EXPECT_EQ(SetBindingEdgeFromDuplex(&dev, &dm), 0);
}

// A long-edge request (2) wants position 0 or 1 on a portrait sheet and 2 or 3 on a landscape one;
// a short-edge request (3) wants 6 or 7, or 4 or 5. A position that already suits the request
// stays, so 7 is kept, while 2 becomes 6, the first of its pair. Kind 6 and simplex leave the
// position alone.
TEST(DuplexFromApplication, FourEdgePositions) {
  InstalledModel model;
  struct Case {
    uint8_t orientation, bNup, nNup, binding;
    short dmDuplex;
    int changed, expected;
  } cases[] =
      {
          {1, 0, 0, 1, 2, 0, 1}, {1, 0, 0, 5, 2, 1, 0}, {2, 0, 0, 3, 2, 0, 3},
          {2, 0, 0, 0, 2, 1, 2}, {1, 0, 0, 7, 3, 0, 7}, {1, 0, 0, 2, 3, 1, 6},
          {2, 0, 0, 5, 3, 0, 5}, {2, 0, 0, 0, 3, 1, 4}, {2, 1, 1, 9, 2, 1, 0},  // 2-up landscape: group X
          {1, 1, 1, 9, 3, 1, 4},                                                // 2-up portrait: group Y
          {1, 1, 6, 9, 2, 0, 9},                                                // kind 6
          {1, 0, 0, 9, 1, 0, 9},                                                // simplex
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.orientation) << " " << int(c.nNup) << " " << int(c.binding) << " "
                                      << c.dmDuplex);
    OEMDEV dev = Record(c.orientation, c.bNup, c.nNup);
    dev.nBinding = c.binding;
    EXPECT_EQ(SetBindingPositionFromDuplex(&dev, c.dmDuplex), c.changed);
    EXPECT_EQ(dev.nBinding, c.expected);
  }
}

// Works the other way round, from the record to dmDuplex. The booklet kinds 3 and 4 and bMusenToji
// all give 2, the last even when nDuplex is 1. Plain duplex asks IsDuplexNoTumble's question:
// automatic A4 portrait gives 2, and a top edge on the same sheet gives 3.
TEST(DuplexToDevmode, TwoEdgeDevices) {
  InstalledModel model(kTwoEdge);
  struct Case {
    uint8_t duplex, musen, orientation, binding;
    short expected;
  } cases[] = {
      {1, 0, 1, 14, 1}, {3, 0, 1, 14, 2}, {4, 0, 2, 14, 2},
      {1, 1, 1, 14, 2}, {2, 0, 1, 14, 2},  // A4 portrait binds on the long edge: no tumble
      {2, 0, 1, 17, 3},                    // top edge on a portrait sheet: tumble
      {5, 0, 1, 14, 7},                    // unknown kinds leave dmDuplex
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.duplex) << " " << int(c.musen) << " " << int(c.binding));
    OEMDEV dev = Record(c.orientation);
    dev.nDuplex = c.duplex;
    dev.bMusenToji = c.musen;
    dev.nBinding = c.binding;
    DEVMODEW dm{};
    // 7 is no duplex mode, so a written value always shows as a change, and an untouched field can
    // be recognised.
    dm.dmDuplex = 7;
    EXPECT_EQ(SyncDmDuplexTwoEdge(&dm, &dev), c.expected != 7 ? 1 : 0);
    EXPECT_EQ(dm.dmDuplex, c.expected);
    // The field is set back to 7 so that the general function starts from the same state. On a
    // two-edge device it must give the same result as the function above.
    dm.dmDuplex = 7;
    EXPECT_EQ(SyncDmDuplex(&dm, &dev, 0, nullptr), c.expected != 7 ? 1 : 0);
    EXPECT_EQ(dm.dmDuplex, c.expected);
  }
}

// The steps build on each other: dmDuplex mostly keeps what the previous step wrote, going 1, 3,
// 1, 2, and each call must report a change. Moving or removing a step changes the starting value
// of the next one.
TEST(DuplexToDevmode, FourEdgeDevicesAndTheSpreadsheetSwitch) {
  InstalledModel model;
  OEMDEV doc = Record(1);
  doc.nDuplex = 2;
  doc.nBinding = 6;  // short edge
  OEMDEV def = Record(1);
  def.nDuplex = 1;
  DEVMODEW dm{};
  dm.dmDuplex = 1;
  EXPECT_EQ(SyncDmDuplex(&dm, &doc, 0, &def), 1);
  EXPECT_EQ(dm.dmDuplex, DMDUP_HORIZONTAL);
  // With the switch the default record decides, whatever the document asks for.
  EXPECT_EQ(SyncDmDuplex(&dm, &doc, 1, &def), 1);
  // The document still asks for short-edge duplex, but the default record is single-sided, and it
  // wins while the switch is 1.
  EXPECT_EQ(dm.dmDuplex, DMDUP_SIMPLEX);
  def.nDuplex = 2;
  def.nBinding = 0;
  EXPECT_EQ(SyncDmDuplex(&dm, &doc, 1, &def), 1);
  EXPECT_EQ(dm.dmDuplex, DMDUP_VERTICAL);
  def.nDuplex = 1;
  def.bMusenToji = 1;
  // The previous step left the field at vertical, which is also the value expected next. It is set
  // back to 1 so that the call has a change to report.
  dm.dmDuplex = 1;
  EXPECT_EQ(SyncDmDuplex(&dm, &doc, 1, &def), 1);
  EXPECT_EQ(dm.dmDuplex, DMDUP_VERTICAL);
  // Without the switch bMusenToji does not count on four-edge devices.
  doc.nDuplex = 1;
  doc.bMusenToji = 1;
  EXPECT_EQ(SyncDmDuplex(&dm, &doc, 0, &def), 1);
  EXPECT_EQ(dm.dmDuplex, DMDUP_SIMPLEX);
}

// Index 10 is one past the ten rows filled here and means "no row", so it has to be checked before
// it is used as an index. Tray 7 is the automatic tray and takes its media type from PTInfoAuto.
TEST(Trays, MediaTypeAndTableIndex) {
  InstalledModel model;  // MediaTypeDetail Enable
  OEMDEV dev = Record(1);
  dev.nMediaType = 3;
  dev.PTInfoAuto.nPaperType2 = 5;
  for (int i = 0; i < 10; ++i) {
    dev.PTInfoEach[i].nValue = 100 + i;
    dev.PTInfoEach[i].nPaperType2 = static_cast<int16_t>(20 + i);
  }
  dev.PTInfoEach[4].nValue = 102;  // a duplicate id: the first row wins
  // Tray 32767 stands for the default source. Its media type is that of tray 103, which is 23, but
  // its table index is still 10, so the two functions treat it differently.
  dev.nDefaultSource = 103;
  struct Case {
    int tray, media, index;
  } cases[] = {{7, 5, 10}, {100, 20, 0}, {102, 22, 2}, {109, 29, 9}, {32767, 23, 10}, {555, 0, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tray);
    EXPECT_EQ(GetTrayMediaType(nullptr, c.tray, &dev), c.media);
    EXPECT_EQ(GetTrayTableIndex(nullptr, c.tray, &dev), c.index);
  }
  // The default source can itself be the automatic tray; the lookup then goes on to PTInfoAuto and
  // finds 5.
  dev.nDefaultSource = 7;
  EXPECT_EQ(GetTrayMediaType(nullptr, 32767, &dev), 5);
}

// The same tray 7 gives 5 when the detail option is enabled. Here the value in PTInfoAuto is
// present but passed over.
TEST(Trays, AutomaticTrayWithoutMediaTypeDetail) {
  InstalledModel plain(Edits{{"MediaTypeDetail = Enable", "MediaTypeDetail = Disable"}});
  OEMDEV dev = Record(1);
  dev.nMediaType = 3;
  dev.PTInfoAuto.nPaperType2 = 5;
  EXPECT_EQ(GetTrayMediaType(nullptr, 7, &dev), 3) << "the job's media type";
}

TEST(Normalisers, PageLayoutBookletOrderAndLayoutMode) {
  InstalledModel model;
  // Each kind and sheet has its own range: 0 and 1 for 2-up portrait, 2 and 3 for 2-up landscape,
  // and one from 4 for 4-up. Between the 2-up pairs the place is carried over, so 3 becomes 1 and
  // 0 becomes 2. A number that belongs to neither goes to the first of the range: 5 becomes 0, and
  // 8 under 4-up becomes 4.
  struct LayoutCase {
    uint8_t orientation, nNup, layout, expected;
  } layouts[] = {
      {1, 1, 2, 0}, {1, 1, 3, 1}, {1, 1, 5, 0}, {1, 1, 1, 1},  // 2-up portrait: class 0
      {2, 1, 0, 2}, {2, 1, 1, 3}, {2, 1, 7, 2}, {2, 1, 3, 3},  // 2-up landscape: class 1
      {1, 2, 3, 4}, {1, 2, 6, 6}, {1, 2, 8, 4},                // 4-up: class 2
      {1, 6, 9, 9},                                            // no class: unchanged
  };
  for (const LayoutCase& c : layouts) {
    SCOPED_TRACE(::testing::Message() << int(c.orientation) << " " << int(c.nNup) << " " << int(c.layout));
    OEMDEV dev = Record(c.orientation, 1, c.nNup);
    dev.nPageLayout = c.layout;
    EXPECT_EQ(NormalizePageLayout(&dev), c.layout != c.expected ? 1 : 0);
    EXPECT_EQ(dev.nPageLayout, c.expected);
  }
  // Portrait uses the orders 1 and 2, landscape 3 and 4, and an order keeps its place when it
  // changes sides: 4 becomes 2. Invalid orders fall back to 1 or 3.
  struct OrderCase {
    uint8_t orientation, order, expected;
  } orders[] = {{1, 1, 1}, {1, 2, 2}, {1, 3, 1}, {1, 4, 2}, {1, 0, 1}, {1, 9, 1},
                {2, 3, 3}, {2, 4, 4}, {2, 1, 3}, {2, 2, 4}, {2, 0, 3}, {2, 9, 3}};
  for (const OrderCase& c : orders) {
    SCOPED_TRACE(::testing::Message() << int(c.orientation) << " " << int(c.order));
    OEMDEV dev = Record(c.orientation);
    dev.nBookletOrder = c.order;
    EXPECT_EQ(NormalizeBookletOrder(&dev), c.order != c.expected ? 1 : 0);
    EXPECT_EQ(dev.nBookletOrder, c.expected);
  }
  // Portrait sheets use the modes 4 and 5, landscape sheets 2 and 3. Mode 9 is left alone, whereas
  // the booklet order replaces an unknown number by a default.
  struct ModeCase {
    uint8_t orientation, nNup, mode, expected;
  } modes[] = {{1, 0, 2, 4}, {1, 0, 3, 5}, {1, 0, 4, 4}, {2, 0, 4, 2},
               {2, 0, 5, 3}, {2, 0, 2, 2}, {2, 1, 2, 4},  // 2-up landscape prints portrait
               {1, 0, 9, 9}};
  for (const ModeCase& c : modes) {
    SCOPED_TRACE(::testing::Message() << int(c.orientation) << " " << int(c.nNup) << " " << int(c.mode));
    OEMDEV dev = Record(c.orientation, c.nNup ? 1 : 0, c.nNup);
    dev.nLayoutMode = c.mode;
    EXPECT_EQ(NormalizeLayoutMode(&dev), c.mode != c.expected ? 1 : 0);
    EXPECT_EQ(dev.nLayoutMode, c.expected);
  }
}

// The fixed edge chooses among options that differ only in position. On the right edge 16, staple
// 3 becomes 4 and punch 4 becomes 5. The top edge has holes of its own, 6, but no staple option,
// so a corner staple stays. Automatic binding is resolved first: A4 portrait gives 15, which moves
// both to the left.
TEST(Normalisers, StapleAndPunchFollowTheFixedEdge) {
  // A two-edge model whose staple and punch options carry the built-in position data.
  InstalledModel model(Edits{{"BindingEdge = 4Bind", "BindingEdge = 2Bind"},
                             {"option Staple_1\n  name = \"1 Staple\"\n  value = 3",
                              "option OneStapleLeftTop\n  name = \"1 Staple\"\n  value = 3"},
                             {"option Staple_2\n  name = \"2 Staples\"\n  value = 5",
                              "option OneStapleRightTop\n  name = \"2 Staples\"\n  value = 4"},
                             {"option Punch_2Holes\n  name = \"2 Holes\"\n  value = 1",
                              "option TwoHolesLeft\n  name = \"2 Holes left\"\n  value = 4"},
                             {"option Punch_3Holes\n  name = \"3 Holes\"\n  value = 2",
                              "option TwoHolesRight\n  name = \"2 Holes right\"\n  value = 5"},
                             {"option Punch_4Holes\n  name = \"4 Holes\"\n  value = 3",
                              "option TwoHolesTop\n  name = \"2 Holes top\"\n  value = 6"}});
  // The positions are filled in on the finished description, before the normalisers below look for
  // an option on the right edge.
  ApplyStaplePunchPositions(model.desc);
  struct Case {
    uint8_t binding, staple, stapleAfter, punch, punchAfter;
  } cases[] = {
      {16, 3, 4, 4, 5},  // right edge: left-top staple and left holes move right
      {15, 4, 3, 5, 4},  // left edge
      {15, 3, 3, 4, 4},  // already on the edge
      {17, 4, 4, 4, 6},  // top edge: a corner staple stays, holes move to the top
      {14, 4, 3, 6, 4},  // automatic: A4 portrait binds on 15
      {16, 9, 9, 9, 9},  // values without a row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.binding) << " " << int(c.staple) << " " << int(c.punch));
    OEMDEV dev = Record(1);
    dev.nBinding = c.binding;
    dev.nStapleMode = c.staple;
    dev.nPunchNum = c.punch;
    EXPECT_EQ(NormalizeStaplePosition(&dev), c.staple != c.stapleAfter ? 1 : 0);
    EXPECT_EQ(dev.nStapleMode, c.stapleAfter);
    EXPECT_EQ(NormalizePunchPosition(&dev), c.punch != c.punchAfter ? 1 : 0);
    EXPECT_EQ(dev.nPunchNum, c.punchAfter);
  }
}

// Uses the same teardown order as the paper list tests: the system facts first, then the store of
// the base class.
class SheetNormaliseTest : public tn47test::FreshStoreTest {
 protected:
  void TearDown() override {
    platform::ResetSystemFacts();
    FreshStoreTest::TearDown();
  }
};

// A document sheet whose host record is host, on a printer.
struct DocSheet {
  // Links the objects the way the normalisers follow them: the page's lParam leads to the context,
  // that to param, and param to the host record and the printer. Host and printer are borrowed and
  // must outlive the sheet. The members hold each other's addresses, so the object has to stay
  // where it was built.
  explicit DocSheet(HANDLE printer, OEMDEV* host) : ctx(new DocSheetContext) {
    InitDocSheetContext(ctx.get());
    param.cbSize = sizeof(param);
    param.hPrinter = printer;
    param.pOEMDM = host;
    param.pPublicDM = &dm;
    ctx->pOemUIPSParam = &param;
    page.lParam = reinterpret_cast<LPARAM>(ctx.get());
  }
  std::unique_ptr<DocSheetContext> ctx;
  OEMUIPSPARAM param{};
  DEVMODEW dm{};
  PROPSHEETPAGEW page{};
};

TEST_F(SheetNormaliseTest, OrientationSettingsInTheSheetsPlace) {
  InstalledModel model(Edits{{"Poster = Enable", "Poster = Disable"}});
  TestPrinter printer(WSTR("TN47 Office"));
  OEMDEV host = Record(1);
  host.nNup = 1;
  const OEMDEV hostBefore = host;
  DocSheet sheet(printer.handle, &host);

  // Poster, which this device cannot print, goes back to the default 2-up first; the landscape document then
  // prints on a portrait sheet, so the landscape binding position 2 becomes its portrait twin 0.
  ASSERT_EQ(DefaultOEMDEV().nNup, 1);
  // The buffer is a landscape document with N-up on and kind 8, the poster. It stands in for the
  // sheet's record during the call, and the host's different values show whether the two get mixed
  // up.
  OEMDEV buffer = Record(2, 1, 8);
  buffer.nBinding = 2;
  buffer.nBookletOrder = 1;
  EXPECT_EQ(NormalizeOrientationSettings(&sheet.page, &buffer), 1);
  EXPECT_EQ(buffer.nNup, 1);
  EXPECT_EQ(buffer.nBinding, 0);
  // The booklet order follows the document's orientation, which is still landscape, so 1 becomes 3
  // even though the printed sheet is portrait and the binding position went to the portrait set.
  EXPECT_EQ(buffer.nBookletOrder, 3);
  EXPECT_EQ(std::memcmp(&host, &hostBefore, sizeof host), 0) << "the sheet's own record is kept";

  // A second pass over the settled record must report no change and alter no byte; otherwise
  // repeated calls would keep marking the sheet as changed.
  OEMDEV settled = buffer;
  EXPECT_EQ(NormalizeOrientationSettings(&sheet.page, &settled), 0);
  EXPECT_EQ(std::memcmp(&settled, &buffer, sizeof buffer), 0);

  // The sheet's own record normalised in place.
  host = Record(2);
  host.nBinding = 7;
  // Here the record passed in and the sheet's own record are the same object, and the change has
  // to remain in it: 7 becomes its landscape twin 5.
  EXPECT_EQ(NormalizeOrientationSettings(&sheet.page, &host), 1);
  EXPECT_EQ(host.nBinding, 5);

  // Without a sheet the record normalisers still run.
  OEMDEV alone = Record(2);
  alone.nBinding = 6;
  EXPECT_EQ(NormalizeOrientationSettings(nullptr, &alone), 1);
  EXPECT_EQ(alone.nBinding, 4);
  EXPECT_EQ(NormalizeOrientationSettings(&sheet.page, nullptr), 0);
}

// The expected record is made by hand in the same order as the sheet does it: first the
// normalisers without a sheet, then the monochrome settings on top.
TEST_F(SheetNormaliseTest, MonoDriversGetTheirGreyscaleSettings) {
  InstalledModel model;
  TestPrinter printer(WSTR("TN47 Mono"), WSTR("TN47-2 PS Mono"));
  OEMDEV host = Record(1);
  DocSheet sheet(printer.handle, &host);
  OEMDEV buffer = Record(1);
  buffer.nBinding = 0;
  buffer.nBookletOrder = 1;
  OEMDEV expected = buffer;
  const int normalised = NormalizeOrientationSettings(nullptr, &expected);
  OEMDEV colour = expected;
  ApplyMonoDefaults(&expected);
  // Makes sure that the monochrome settings change something here; if they did not, the final
  // comparison would prove nothing.
  ASSERT_NE(std::memcmp(&expected, &colour, sizeof colour), 0);
  EXPECT_EQ(NormalizeOrientationSettings(&sheet.page, &buffer), normalised) << "the monochrome settings do not count";
  EXPECT_EQ(std::memcmp(&expected, &buffer, sizeof buffer), 0);
}

// These forms take only the page, reach the host record through it and change it in place. A null
// page gives 0.
TEST_F(SheetNormaliseTest, SheetFormsReachTheSheetsRecord) {
  InstalledModel model(Edits{{"Poster = Enable", "Poster = Disable"}});
  TestPrinter printer(WSTR("TN47 Office"));
  OEMDEV host = Record(2, 1, 9);
  host.nBinding = 1;
  DocSheet sheet(printer.handle, &host);
  // The binding is normalised while kind 9 is still set and the sheet is landscape, so 1 becomes
  // 3. The next call puts back the default N-up kind, which can turn the sheet, so the order of
  // the two calls matters to the expected numbers.
  EXPECT_EQ(NormalizeSheetBindingEdge(&sheet.page), 1);
  EXPECT_EQ(host.nBinding, 3);
  EXPECT_EQ(FixSheetNupForEmfSpool(&sheet.page), 1);
  EXPECT_EQ(host.nNup, DefaultOEMDEV().nNup);
  EXPECT_EQ(NormalizeSheetBindingEdge(nullptr), 0);
  EXPECT_EQ(NormalizeSheetStaplePosition(nullptr), 0);
}

// Only the last part of the path counts, after either kind of slash and in any case, and it has to
// match as a whole: a longer name, an added extension or a folder of that name does not.
TEST(HostAndPools, SpreadsheetProgramAndPoolTextLengths) {
  struct Case {
    const char16_t* path;
    bool excel;
  } cases[] = {{u"C:\\Program Files\\Office\\EXCEL.EXE", true},
               {u"C:\\Office\\excel.exe", true},
               {u"EXCEL.EXE", true},
               {u"/opt/office/Excel.Exe", true},
               {u"C:\\Office\\MYEXCEL.EXE", false},
               {u"C:\\Office\\EXCEL.EXE.bak", false},
               {u"C:\\EXCEL.EXE\\winword.exe", false},
               {u"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    EXPECT_EQ(IsExcelProgramPath(c.path), c.excel);
  }
  EXPECT_FALSE(IsExcelProgramPath(nullptr));
  EXPECT_FALSE(IsExcelHost()) << "the test program is not the spreadsheet";

  // The trailing parentheses zero the whole pool. That gives empty slots a length of 0 and
  // supplies the terminator after the five letters copied below.
  std::unique_ptr<WCHAR[]> text(new WCHAR[kMessageStrSlots * kMessageStrSlotUnits]());
  MessageStrPool pool{"MessageStr", text.get(), {}};
  const std::u16string hello = u"Hello";
  std::memcpy(&text[3 * kMessageStrSlotUnits], hello.data(), hello.size() * sizeof(WCHAR));
  for (int i = 0; i < kMessageStrSlotUnits; ++i) text[998 * kMessageStrSlotUnits + i] = u'x';  // no terminator
  EXPECT_EQ(GetPoolTextLength(&pool, 3), 5);
  EXPECT_EQ(GetPoolTextLength(&pool, 4), 0);
  // A slot without a terminator counts as its full 320 units; the search stops at the end of the
  // slot and does not run on into the next one.
  EXPECT_EQ(GetPoolTextLength(&pool, 998), 320);
  EXPECT_EQ(GetPoolTextLength(&pool, 999), 0);
  // A negative slot and a null pool give 0, the same as an empty text, so the length alone does
  // not tell these cases apart.
  EXPECT_EQ(GetPoolTextLength(&pool, -1), 0);
  EXPECT_EQ(GetPoolTextLength(nullptr, 3), 0);
}

}  // namespace
