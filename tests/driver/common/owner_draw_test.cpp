// Owner-drawn items and the font lookup, probed in the pixels of a memory device context.
#include "owner_draw.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <string>

#include "../framework/framework_fixture.h"
#include "font_lookup.h"
#include "shared_utils.h"

namespace {

using frameworktest::PaintDc;

constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr int kStripImage = 300, kStripMask = 301;  // two 32 x 32 cells: blue, then red; a 4-pixel clear frame

class OwnerDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseImageResourceModule();
    resources_ = LoadLibraryExW(reinterpret_cast<LPCWSTR>(platform::Utf8ToWide(FRAMEWORK_FIXTURE_RESOURCES).c_str()),
                                nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources_, nullptr);
    SetImageResourceModule(resources_);
  }
  void TearDown() override {
    SetImageResourceModule(nullptr);
    if (resources_) FreeLibrary(resources_);
  }
  static DRAWITEMSTRUCT Item(HDC dc, UINT state = 0, UINT type = ODT_COMBOBOX) {
    DRAWITEMSTRUCT item{};
    item.CtlType = type;
    item.hDC = dc;
    item.rcItem = {0, 0, 200, 40};
    item.itemState = state;
    return item;
  }
  // The first column in [x0, x1) with a pixel other than the background in rows [y0, y1); -1 without one.
  static int FirstInk(HDC dc, int x0, int x1, int y0, int y1, COLORREF background) {
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y)
        if (GetPixel(dc, x, y) != background) return x;
    return -1;
  }
  HMODULE resources_ = nullptr;
};

TEST_F(OwnerDrawTest, MaskedCellPlacedByTheIconRoom) {
  const int half = LOWORD(GetDialogBaseUnits()) / 2;
  // The cell is 32 square and vertically centred in the 40-pixel item: rows 4..35; its opaque square is
  // 4..27 inside it.
  struct Case {
    int iconId;
    int cellIndex;
    int cellLeft;
    COLORREF colour;
  } cases[] = {
      {kNoIconRoom, 1, half, kRed},
      {kNoIconRoom, 0, half, kBlue},
      {0, 1, half + half + 16, kRed},  // an empty icon gap before the cell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iconId);
    PaintDc paint(200, 40, kGrey);
    DRAWITEMSTRUCT item = Item(paint.dc());
    DrawMaskedBitmapItem(&item, c.iconId, kStripImage, kStripMask, c.cellIndex, nullptr, 32, 32);
    // Mask with SRCAND, then the image with SRCINVERT: the clear frame keeps the background, the square
    // takes the image's colour.
    EXPECT_EQ(GetPixel(paint.dc(), c.cellLeft + 16, 20), c.colour);
    EXPECT_EQ(GetPixel(paint.dc(), c.cellLeft + 4, 8), c.colour);
    EXPECT_EQ(GetPixel(paint.dc(), c.cellLeft + 27, 31), c.colour);
    EXPECT_EQ(GetPixel(paint.dc(), c.cellLeft + 3, 20), kGrey);
    EXPECT_EQ(GetPixel(paint.dc(), c.cellLeft + 28, 20), kGrey);
    EXPECT_EQ(GetPixel(paint.dc(), c.cellLeft + 16, 7), kGrey);
    EXPECT_EQ(FirstInk(paint.dc(), 0, 200, 0, 40, kGrey), c.cellLeft + 4);  // nothing before the cell
  }
  // The strip helper is the same without icon room, 32 x 32.
  PaintDc strip(200, 40, kGrey);
  DRAWITEMSTRUCT item = Item(strip.dc());
  DrawBitmapStripItem(&item, kStripImage, kStripMask, 1, nullptr);
  EXPECT_EQ(GetPixel(strip.dc(), half + 16, 20), kRed);
  EXPECT_EQ(FirstInk(strip.dc(), 0, 200, 0, 40, kGrey), half + 4);
}

TEST_F(OwnerDrawTest, SystemIconInItsRoomAndTextAfterTheCell) {
  const int base = LOWORD(GetDialogBaseUnits());
  const int half = base / 2;
  PaintDc paint(200, 40, kGrey);
  DRAWITEMSTRUCT item = Item(paint.dc());
  DrawMaskedBitmapItem(&item, 32515 /* IDI_WARNING */, kStripImage, kStripMask, 1, u"W", 32, 32);
  int iconInk = FirstInk(paint.dc(), 0, half + half + 16, 0, 40, kGrey);
  EXPECT_GE(iconInk, half);  // the icon starts at half a base unit
  EXPECT_EQ(GetPixel(paint.dc(), half + half + 16 + 16, 20), kRed);
  // The text starts at left + source width + base unit + icon room.
  int textLeft = 32 + base + half + 16;
  int textInk = FirstInk(paint.dc(), half + half + 16 + 32, 200, 0, 40, kGrey);
  EXPECT_GE(textInk, textLeft);
  EXPECT_LE(textInk, textLeft + 2);
}

TEST_F(OwnerDrawTest, MissingBitmapsDrawNothing) {
  PaintDc paint(200, 40, kGrey);
  DRAWITEMSTRUCT item = Item(paint.dc());
  DrawMaskedBitmapItem(&item, kNoIconRoom, 998, 999, 0, nullptr, 32, 32);
  EXPECT_EQ(FirstInk(paint.dc(), 0, 200, 0, 40, kGrey), -1);
}

TEST_F(OwnerDrawTest, OverlayDrawnOverTheCell) {
  const int half = LOWORD(GetDialogBaseUnits()) / 2;
  struct Case {
    int maskId, overlayImage, overlayMask;
    COLORREF centre;
  } cases[] = {
      {kStripMask, kStripImage, kStripMask, kBlue},  // the overlay's first cell over cell 1
      {kStripMask, 0, kStripMask, kRed},             // no overlay without both ids
      {kStripMask, kStripImage, 999, kRed},          // nor when one does not load
      {999, kStripImage, kStripMask, kGrey},         // nothing without the cell's mask
  };
  for (const Case& c : cases) {
    PaintDc paint(200, 40, kGrey);
    DRAWITEMSTRUCT item = Item(paint.dc());
    DrawOverlaidBitmapItem(&item, kStripImage, c.maskId, 1, nullptr, c.overlayImage, c.overlayMask);
    EXPECT_EQ(GetPixel(paint.dc(), half + 16, 20), c.centre) << c.maskId << " " << c.overlayImage;
  }
}

TEST_F(OwnerDrawTest, BackgroundByStateAndControlType) {
  struct Case {
    UINT state, type;
    int colour;
  } cases[] = {
      {0, ODT_COMBOBOX, COLOR_WINDOW},
      {ODS_SELECTED, ODT_COMBOBOX, COLOR_HIGHLIGHT},
      {ODS_DISABLED, ODT_COMBOBOX, COLOR_BTNFACE},
      {ODS_DISABLED | ODS_SELECTED, ODT_COMBOBOX, COLOR_INACTIVECAPTION},
      {ODS_DISABLED, ODT_LISTBOX, COLOR_WINDOW},
      {ODS_DISABLED | ODS_SELECTED, ODT_LISTBOX, COLOR_HIGHLIGHT},
  };
  for (const Case& c : cases) {
    PaintDc paint(200, 40, kGrey);
    DRAWITEMSTRUCT item = Item(paint.dc(), c.state, c.type);
    FillItemBackground(&item, 0);
    EXPECT_EQ(GetPixel(paint.dc(), 0, 0), GetSysColor(c.colour)) << c.state << " " << c.type;
    EXPECT_EQ(GetPixel(paint.dc(), 199, 39), GetSysColor(c.colour));
  }
}

TEST_F(OwnerDrawTest, IconTextItemsPlaceTheTextByIconAndField) {
  struct Case {
    int iconId;
    UINT state;
    int textLeft;
  } cases[] = {
      {0, 0, 20},
      {0, ODS_COMBOBOXEDIT, 4},
      {32515, ODS_COMBOBOXEDIT, 20},
  };
  // A 16-pixel item: the icon is 16 square, the text begins after it.
  for (const Case& c : cases) {
    PaintDc paint(200, 16, kGrey);
    DRAWITEMSTRUCT item = Item(paint.dc(), c.state);
    item.rcItem.bottom = 16;
    EXPECT_TRUE(DrawIconTextLabel(&item, c.iconId, u"W"));
    int ink = FirstInk(paint.dc(), c.iconId ? 16 : 0, 200, 0, 16, kGrey);
    EXPECT_GE(ink, c.textLeft) << c.iconId << " " << c.state;
    EXPECT_LE(ink, c.textLeft + 2);
    if (c.iconId) {
      EXPECT_NE(FirstInk(paint.dc(), 0, 16, 0, 16, kGrey), -1);  // the icon, item-high
    }
  }
  PaintDc paint(200, 40, kGrey);
  DRAWITEMSTRUCT item = Item(paint.dc());
  EXPECT_TRUE(DrawIconTextLabel(&item, 0, nullptr));  // no text: 1, nothing drawn
  EXPECT_EQ(FirstInk(paint.dc(), 0, 200, 0, 40, kGrey), -1);
}

TEST(FontLookup, TrueTypeFacesByExactName) {
  PaintDc paint(10, 10, kGrey);
  struct Case {
    const char16_t* face;
    BYTE italic;
    int found;
  } cases[] = {
      {u"Arial", 1, 1},           {u"Arial", 0, 1},
      {u"Times New Roman", 1, 1}, {u"arial", 0, 0},  // exact name only
      {u"MS Sans Serif", 0, 0},                      // not TrueType
      {u"System", 0, 0},          {u"No Such Face", 0, 0},
  };
  for (const Case& c : cases) {
    LOGFONTW lf{};
    lf.lfHeight = 77;
    lf.lfWeight = 700;
    lf.lfWidth = 9;
    EXPECT_EQ(FindFontByFaceName(paint.dc(), 0, c.face, c.italic, &lf), c.found) << std::string(c.face, c.face + 2);
    if (c.found) {
      EXPECT_EQ(std::u16string(lf.lfFaceName), c.face);
      EXPECT_EQ(lf.lfItalic, c.italic);
      EXPECT_EQ(lf.lfWeight, 0);
      EXPECT_EQ(lf.lfWidth, 0);
    } else {
      EXPECT_EQ(lf.lfHeight, 77);  // unchanged
      EXPECT_EQ(lf.lfWeight, 700);
    }
  }
}

}  // namespace

namespace {

MarkedOptionItem MarkedRow(const char16_t* name, uint8_t registered, int32_t iconFlag = 0) {
  MarkedOptionItem row{};
  row.nSize = sizeof(MarkedOptionItem);
  row.nValue = 1;
  row.nDisabledMark = iconFlag;
  row.nIconId = 32515;
  for (int i = 0; i < 48 && name[i]; ++i) row.szDisplayName[i] = name[i];
  row.bRegistered = registered;
  return row;
}

}  // namespace

TEST(MarkedComboItem, TextByRegisteredByteAndLength) {
  std::u16string full(48, u'n');  // a name filling its field without a terminator
  struct Case {
    std::u16string name;
    uint8_t registered;
    std::u16string text;
  } cases[] = {
      {u"Dept", 1, u"*Dept"}, {u"Dept", 0, u"Dept"}, {full, 0, std::u16string(47, u'n')},
      {full, 1, u"*" + full}, {u"", 1, u"*"},
  };
  for (const Case& c : cases) {
    MarkedOptionItem row = MarkedRow(c.name.c_str(), c.registered);
    WCHAR text[52];
    MarkedComboItemText(&row, text, 52);
    EXPECT_EQ(std::u16string(text), c.text);
  }
  WCHAR small[3];
  MarkedOptionItem row = MarkedRow(u"Dept", 1);
  MarkedComboItemText(&row, small, 3);
  EXPECT_EQ(std::u16string(small), u"*D");  // cut to the buffer, terminated
  MarkedComboItemText(nullptr, small, 3);
  EXPECT_EQ(small[0], 0);
}

TEST(MarkedComboItem, IconOnlyWhileTheIconFlagIsSet) {
  for (int32_t flag : {0, 1}) {
    PaintDc paint(200, 16, RGB(128, 128, 128));
    MarkedOptionItem row = MarkedRow(u"", 0, flag);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.hDC = paint.dc();
    item.rcItem = {0, 0, 200, 16};
    item.itemAction = ODA_DRAWENTIRE;
    item.itemData = reinterpret_cast<ULONG_PTR>(&row);
    DrawMarkedComboItem(nullptr, &item);
    bool ink = false;
    for (int x = 0; x < 16 && !ink; ++x)
      for (int y = 0; y < 16 && !ink; ++y) ink = GetPixel(paint.dc(), x, y) != GetSysColor(COLOR_WINDOW);
    EXPECT_EQ(ink, flag != 0);
  }
}
