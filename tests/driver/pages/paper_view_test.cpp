// The paper view drawn with the fixture image library (every bitmap one colour of its id, masks black) into a
// memory bitmap over the sample model's sheet: where each layer puts its marks, the pending values and the
// untouched record, the page-number arrangement, the finishing marks, the watermark and the caption.
#include "paper_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../rules/rule_engine_fixture.h"
#include "finishing_marks.h"
#include "library_startup.h"
#include "page_numbers.h"
#include "paper_lookups.h"
#include "shared_utils.h"
#include "sheet_decisions.h"
#include "sheet_hooks.h"
#include "solid_images.h"

namespace {

using solidimages::ColourOf;
using solidimages::Pixels;

constexpr int kW = 240, kH = 240;  // the preview control
const RECT kInner{2, 2, kW - 2, kH - 2};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Show(const RECT& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "}";
}
#define EXPECT_RECT(a, b) EXPECT_TRUE(SameRect(a, b)) << Show(a) << " != " << Show(b)

RECT At(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

// Where the sheet layer puts a picture of w x h with its inset, and its paper rectangle.
RECT SheetAt(int w, int h, RECT inset = RECT{0, 0, 4, 4}) {
  const int iw = kInner.right - kInner.left, ih = kInner.bottom - kInner.top;
  const int x = kInner.left + (inset.right + iw - w - inset.left) / 2;
  const int y = kInner.top + (ih + inset.bottom - h - inset.top - 27) / 2 + 27;
  return At(x, y, w, h);
}
RECT PaperOf(const RECT& sheet, RECT inset = RECT{0, 0, 4, 4}) {
  return RECT{sheet.left + inset.left, sheet.top + inset.top, sheet.right - inset.right, sheet.bottom - inset.bottom};
}
RECT CentredOn(const RECT& r, int w, int h) {
  return At(r.left + (r.right - r.left) / 2 - w / 2, r.top + (r.bottom - r.top) / 2 - h / 2, w, h);
}

class PaperViewTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    images_ = solidimages::LoadSolidImageLibrary();
    ASSERT_NE(images_, nullptr);
    SetImageResourceModule(images_);
    ASSERT_EQ(GetImgResInst(), images_);
    dev_.nOrientation = 1;
    dev_.nPaperSize = 9;  // A4
    dev_.nOutPaperSize = 357;
    dev_.bNup = 0, dev_.nNup = 0, dev_.bLayout = 0, dev_.nDuplex = 1;
    dev_.bScaleAuto = 1, dev_.nColorMode = 0, dev_.nCopies = 1;
    dev_.bWmk = 0, dev_.bOverlay = 0, dev_.bStaple = 0, dev_.bPunch = 0, dev_.bBinding = 0;
    dev_.bMusenToji = 0, dev_.bCenterStapleFold = 0, dev_.bFolding = 0, dev_.nBinding = 15;
  }
  void TearDown() override {
    DetachCustomPaperLists(nullptr, &page_);
    SetImageResourceModule(nullptr);
    if (images_) FreeLibrary(images_);
    EngineTest::TearDown();
  }

  // Draws the view into a fresh bitmap and reads it back (saved as build/pictures/paper_view/NAME.png).
  Pixels Draw(const char* name = nullptr, int fromSnapshot = 0) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, kW, kH);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, target);
    RECT r{0, 0, kW, kH};
    DrawPaperView(dc, &r, &page_, fromSnapshot);
    SelectObject(dc, old);
    DeleteDC(dc);
    Pixels p = solidimages::Read(target);
    if (name) {
      const auto dir = tn47test::DriverDir().parent_path() / "pictures" / "paper_view";
      std::filesystem::create_directories(dir);
      PlatformSaveBitmapPng(target, (dir / (std::string(name) + ".png")).string().c_str());
    }
    DeleteObject(target);
    return p;
  }

  HMODULE images_ = nullptr;
};

// The 2-up portrait composition: background tile from the inner corner, the landscape sheet, content 221
// centred, the vertical divider 297 from the centre, badges 1 and 2 at the bottoms of the halves, the frame,
// and the record byte-identical after the draw. With the N-up slot pending at 0 the one-up picture shows.
TEST_F(PaperViewTest, TwoUpCompositionAndPendingValues) {
  dev_.bNup = 1, dev_.nNup = 1, dev_.nPageLayout = 0, dev_.bNupBorder_ui = 1, dev_.bPageBorder = 0;
  const OEMDEV before = dev_;
  Pixels p = Draw("two_up");
  EXPECT_EQ(std::memcmp(&before, &dev_, sizeof(OEMDEV)), 0);
  const RECT sheet = SheetAt(130, 92), paper = PaperOf(sheet);
  EXPECT_RECT(p.BoundsOfId(215), sheet);
  EXPECT_FALSE(p.Has(213));
  EXPECT_EQ(p.At(kInner.left + 3, kH - 60), ColourOf(204));  // the tile, left of the sheet
  const RECT content = CentredOn(paper, 72, 72);
  EXPECT_EQ(p.At(content.left, content.top), ColourOf(221));
  EXPECT_EQ(p.At(content.right - 1, content.top + 20), ColourOf(221));
  const int cx = paper.left + (paper.right - paper.left) / 2;
  const int cy = paper.top + (paper.bottom - paper.top) / 2;
  // The divider is ANDed over the content and the sheet: its left edge on the centre.
  EXPECT_EQ(p.At(cx, cy), solidimages::AndOver(297, ColourOf(221)));
  EXPECT_EQ(p.At(cx + 4, cy - 44), solidimages::AndOver(297, ColourOf(215)));
  EXPECT_NE(p.At(cx - 1, cy - 44), solidimages::AndOver(297, ColourOf(215)));
  const RECT left{paper.left, paper.top, paper.left + 63, paper.bottom};
  const RECT right{paper.left + 63, paper.top, paper.right, paper.bottom};
  EXPECT_RECT(p.BoundsOfId(307), At(left.left + (left.right - left.left) / 2 - 5, left.bottom - 14, 11, 13));
  EXPECT_RECT(p.BoundsOfId(309), At(right.left + (right.right - right.left) / 2 - 5, right.bottom - 14, 11, 13));
  EXPECT_NE(p.At(0, kH / 2), ColourOf(204));  // the frame covers the edge

  // A page checking a change of nNup: the old value (0) is drawn; the record is the same bytes afterwards.
  ui()->PreviewPendingValues[kPendNup].bActive = 1;
  ui()->PreviewPendingValues[kPendNup].value[0] = 0;
  p = Draw("two_up_pending");
  EXPECT_EQ(std::memcmp(&before, &dev_, sizeof(OEMDEV)), 0);
  EXPECT_RECT(p.BoundsOfId(213), SheetAt(92, 130));
  EXPECT_TRUE(p.Has(217));
  EXPECT_FALSE(p.Has(297));
  EXPECT_FALSE(p.Has(221));
}

// The snapshot is drawn while a sub-dialog is open; the live record is not read.
TEST_F(PaperViewTest, SnapshotIsDrawnWithTheFlag) {
  SetSheetSubDialogOpen(&page_, 1);
  OEMDEV* snap = GetSheetOEMDEVSnapshot(&page_);
  ASSERT_NE(snap, nullptr);
  snap->nOrientation = 2;
  dev_.nOrientation = 1;
  EXPECT_TRUE(Draw(nullptr, 1).Has(215));
  EXPECT_TRUE(Draw(nullptr, 0).Has(213));
  SetSheetSubDialogOpen(&page_, 0);
}

// nNup is a byte of the private DEVMODE part that nothing range-checks (a checksum is easy to recompute): a
// count the preview has no pictures for draws the page without a divider instead of reading past the tables.
TEST_F(PaperViewTest, AnNupCountWithoutPicturesDrawsNoDivider) {
  dev_.bNup = 1, dev_.bNupBorder_ui = 1, dev_.bPageBorder = 1;
  for (const uint8_t count : {6, 10, 100, 255}) {
    SCOPED_TRACE(+count);
    for (const uint8_t layout : {0, 1}) {
      dev_.bLayout = layout;
      dev_.nNup = count;
      const Pixels p = Draw();
      for (int id = 297; id <= 306; ++id) EXPECT_FALSE(p.Has(id)) << id;
      for (int id = 334; id <= 346; ++id) EXPECT_FALSE(p.Has(id)) << id;
    }
  }
}

struct SheetCase {
  const char* name;
  std::function<void(OEMDEV&)> set;
  int image;  // 0: no sheet
  RECT inset;
  int content;  // expected page content id (centred on the paper rectangle)
};

// Sheets: square custom paper counts as portrait (but not on NT 4.0), adhesive binding, booklet turning.
TEST_F(PaperViewTest, SheetPictureByOrientationAndFinishing) {
  const SheetCase cases[] = {
      {"square custom landscape",
       [](OEMDEV& d) {
         d.nPaperSize = 256, d.sizInUserDefPaperMM = {2000, 2000}, d.nOrientation = 2;
       },
       213, RECT{0, 0, 4, 4}, 217},
      {"landscape", [](OEMDEV& d) { d.nOrientation = 2; }, 215, RECT{0, 0, 4, 4}, 219},
      {"booklet 1-up portrait", [](OEMDEV& d) { d.nDuplex = 3; }, 215, RECT{0, 0, 4, 4}, 551},
      {"adhesive 12 portrait", [](OEMDEV& d) { d.bMusenToji = 1, d.nBinding = 12; }, 0, RECT{0, 0, 0, 0}, 217},
      {"adhesive 16 portrait", [](OEMDEV& d) { d.bMusenToji = 1, d.nBinding = 16; }, 9974, RECT{0, 0, 10, 30}, 217},
      {"adhesive 0 portrait", [](OEMDEV& d) { d.bMusenToji = 1, d.nBinding = 0; }, 9972, RECT{0, 0, 0, 30}, 217},
      {"adhesive 0 landscape", [](OEMDEV& d) { d.bMusenToji = 1, d.nBinding = 0, d.nOrientation = 2; }, 9968,
       RECT{0, 0, 30, 0}, 219},
      {"poster 8 with margin line", [](OEMDEV& d) { d.bNup = 1, d.nNup = 8, d.nPosterMarginLine = 1; }, 538,
       RECT{0, 0, 4, 4}, 0},
      {"grey 4-up", [](OEMDEV& d) { d.bNup = 1, d.nNup = 2, d.nColorMode = 1; }, 213, RECT{0, 0, 4, 4}, 264},
  };
  const OEMDEV base = dev_;
  for (const SheetCase& c : cases) {
    SCOPED_TRACE(c.name);
    dev_ = base;
    c.set(dev_);
    const Pixels p = Draw();
    RECT paper{0, 0, 0, 0};
    if (c.image) {
      SIZE s{};
      HBITMAP b = LoadBitmapW(images_, MAKEINTRESOURCEW(c.image));
      BITMAP bm{};
      GetObjectW(b, sizeof bm, &bm);
      DeleteObject(b);
      s = SIZE{bm.bmWidth, bm.bmHeight};
      const RECT sheet = SheetAt(s.cx, s.cy, c.inset);
      // The right and bottom edges show (a booklet's front-page outline covers the sheet's left half).
      const RECT got = p.BoundsOfId(c.image);
      EXPECT_EQ(got.right, sheet.right);
      EXPECT_EQ(got.bottom, sheet.bottom);
      paper = PaperOf(sheet, c.inset);
    } else {
      for (int id : {213, 215, 9972, 9974, 9968}) EXPECT_FALSE(p.Has(id)) << id;
    }
    if (c.content) {
      const RECT want = CentredOn(paper, 72, 72);
      // Drawn from the origin when there is no sheet: only the part inside the picture shows.
      const RECT got = p.BoundsOfId(c.content);
      EXPECT_EQ(got.right, want.right);
      EXPECT_EQ(got.bottom, want.bottom);
    }
  }
  // NT 4.0 keeps the square landscape paper landscape.
  dev_ = base;
  cases[0].set(dev_);
  ASSERT_TRUE(platform::SetOsVersion(4, 0, 1381));
  EXPECT_TRUE(Draw().Has(215));
  platform::ResetSystemFacts();
}

struct BadgeWant {
  int id;
  RECT rect;
};
struct NumberCase {
  const char* name;
  std::function<void(OEMDEV&)> set;
  std::function<std::vector<BadgeWant>(const RECT& area)> want;
};

RECT Cell(const RECT& a, int c, int r, int cols, int rows) {
  const int W = a.right - a.left, H = a.bottom - a.top;
  return RECT{a.left + W * c / cols, a.top + H * r / rows, a.left + W * (c + 1) / cols, a.top + H * (r + 1) / rows};
}
RECT Bottom(const RECT& c, int w = 11) { return At(c.left + (c.right - c.left) / 2 - w / 2, c.bottom - 14, w, 13); }
RECT Top(const RECT& c, int w = 11) { return At(c.left + (c.right - c.left) / 2 - w / 2, c.top + 1, w, 13); }

// Page numbers, the layer alone over a page area: the plain views, the combination view with a turned half,
// nine-up booklet corners and the fall-back of a booklet two-up in a page order that does not fit.
TEST_F(PaperViewTest, PageNumbersAsTheArrangementPlacesThem) {
  const NumberCase cases[] = {
      {"4-up order 7", [](OEMDEV& d) { d.bNup = 1, d.nNup = 2, d.nPageLayout = 7; },
       [](const RECT& a) {
         return std::vector<BadgeWant>{{311, Bottom(Cell(a, 0, 0, 2, 2))},
                                       {307, Bottom(Cell(a, 1, 0, 2, 2))},
                                       {313, Bottom(Cell(a, 0, 1, 2, 2))},
                                       {309, Bottom(Cell(a, 1, 1, 2, 2))}};
       }},
      {"4-up order 5", [](OEMDEV& d) { d.bNup = 1, d.nNup = 2, d.nPageLayout = 5; },
       [](const RECT& a) {
         return std::vector<BadgeWant>{{307, Bottom(Cell(a, 0, 0, 2, 2))},
                                       {311, Bottom(Cell(a, 1, 0, 2, 2))},
                                       {309, Bottom(Cell(a, 0, 1, 2, 2))},
                                       {313, Bottom(Cell(a, 1, 1, 2, 2))}};
       }},
      {"L combination 2, 4-up order 4",
       [](OEMDEV& d) { d.bLayout = 1, d.nLayoutMode = 2, d.bNup = 1, d.nNup = 2, d.nPageLayout = 4; },
       [](const RECT& a) {
         const int mid = a.left + (a.right - a.left) / 2;
         const RECT l{a.left, a.top, mid, a.bottom}, r{mid, a.top, a.right, a.bottom};
         return std::vector<BadgeWant>{{515, Top(Cell(l, 0, 0, 2, 2))},    {513, Top(Cell(l, 1, 0, 2, 2))},
                                       {511, Top(Cell(l, 0, 1, 2, 2))},    {509, Top(Cell(l, 1, 1, 2, 2))},
                                       {307, Bottom(Cell(r, 0, 0, 2, 2))}, {309, Bottom(Cell(r, 1, 0, 2, 2))},
                                       {311, Bottom(Cell(r, 0, 1, 2, 2))}, {313, Bottom(Cell(r, 1, 1, 2, 2))}};
       }},
      {"L booklet 9-up order 4", [](OEMDEV& d) { d.nDuplex = 3, d.bNup = 1, d.nNup = 4, d.nPageLayout = 4; },
       [](const RECT& a) {
         const int mid = a.left + (a.right - a.left) / 2;
         const RECT l{a.left, a.top, mid, a.bottom}, r{mid, a.top, a.right, a.bottom};
         auto corner = [](RECT c, int k) {
           if (k == 0) return At(c.left + 1, c.top + 1, 11, 13);
           if (k == 1) return At(c.right - 12, c.top + 1, 11, 13);
           if (k == 2) return At(c.left + 1, c.bottom - 14, 11, 13);
           return At(c.right - 12, c.bottom - 14, 11, 13);
         };
         // Cells at the middle line keep one pixel away from it.
         RECT l2 = Cell(l, 2, 0, 3, 3), l3 = Cell(l, 2, 2, 3, 3), r0 = Cell(r, 0, 0, 3, 3), r2 = Cell(r, 0, 2, 3, 3);
         l2.right -= 1, l3.right -= 1, r0.left += 1, r2.left += 1;
         // Both halves show the first sheet upright (1, 3, 7, 9): each id's bounds span both halves.
         auto span = [](RECT x, RECT y) { return RECT{x.left, x.top, y.right, y.bottom}; };
         return std::vector<BadgeWant>{{307, span(corner(Cell(l, 0, 0, 3, 3), 0), corner(r0, 0))},
                                       {311, span(corner(l2, 1), corner(Cell(r, 2, 0, 3, 3), 1))},
                                       {319, span(corner(Cell(l, 0, 2, 3, 3), 2), corner(r2, 2))},
                                       {321, span(corner(l3, 3), corner(Cell(r, 2, 2, 3, 3), 3))}};
       }},
      {"booklet 2-up order 5 falls back", [](OEMDEV& d) { d.nDuplex = 3, d.bNup = 1, d.nNup = 1, d.nPageLayout = 5; },
       [](const RECT& a) {
         return std::vector<BadgeWant>{{307, Bottom(Cell(a, 0, 0, 1, 2))}, {309, Bottom(Cell(a, 0, 1, 1, 2))}};
       }},
      {"9-up plain", [](OEMDEV& d) { d.bNup = 1, d.nNup = 4, d.nPageLayout = 4; },
       [](const RECT& a) {
         return std::vector<BadgeWant>{{307, Bottom(Cell(a, 0, 0, 3, 3))},
                                       {311, Bottom(Cell(a, 2, 0, 3, 3))},
                                       {319, Bottom(Cell(a, 0, 2, 3, 3))},
                                       {321, Bottom(Cell(a, 2, 2, 3, 3))}};
       }},
  };
  const OEMDEV base = dev_;
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    dev_ = base;
    c.set(dev_);
    const bool L = c.name[0] == 'L';
    const RECT area = L ? At(10, 20, 126, 88) : At(10, 20, 88, 126);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 160, 160);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, target);
    RECT all{0, 0, 160, 160};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawPageNumbers(dc, &area, &dev_, L);
    SelectObject(dc, old);
    DeleteDC(dc);
    const Pixels p = solidimages::Read(target);
    DeleteObject(target);
    size_t want = 0;
    for (const BadgeWant& w : c.want(area)) {
      EXPECT_RECT(p.BoundsOfId(w.id), w.rect) << w.id;
      ++want;
    }
    EXPECT_EQ(p.Ids().size(), want);
  }
}

// The arrangement table follows its rule: four-up order 5, and every row's counts and rotations.
TEST(PageArrangementTable, RowsFollowTheRule) {
  const PageArrangementRow* row0 = PageArrangement(2, 5, 0, false);
  ASSERT_NE(row0, nullptr);
  ASSERT_EQ(row0->count, 8);
  const int8_t want0[8] = {1, 3, 2, 4, 5, 7, 6, 8};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(row0->numbers[i], want0[i]) << i;
    EXPECT_FALSE(row0->rotated[i]);
    EXPECT_EQ(row0->badges[i].image, UprightBadge(want0[i]).image);
  }
  const PageArrangementRow* row2 = PageArrangement(2, 5, 2, false);
  const int8_t want2[8] = {4, 2, 3, 1, 1, 3, 2, 4};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(row2->numbers[i], want2[i]) << i;
    EXPECT_EQ(row2->rotated[i], i < 4) << i;
    EXPECT_EQ(row2->badges[i].image, i < 4 ? RotatedBadge(want2[i]).image : UprightBadge(want2[i]).image);
  }
  const PageArrangementRow* row3 = PageArrangement(2, 5, 3, false);
  EXPECT_EQ(row3->numbers[0], 1);
  EXPECT_TRUE(row3->rotated[4]);
  EXPECT_EQ(row3->numbers[4], 4);
  // Two pages per sheet take orders 0-3, more pages 4-7; one page shows 1 and 2 (kind 0) or 1 and 1.
  EXPECT_EQ(PageArrangement(1, 4, 0, true)->count, 0);
  EXPECT_EQ(PageArrangement(2, 3, 0, true)->count, 0);
  EXPECT_EQ(PageArrangement(1, 1, 0, true)->numbers[0], 2);
  EXPECT_EQ(PageArrangement(1, 1, 0, true)->numbers[2], 4);
  EXPECT_EQ(PageArrangement(0, 0, 0, true)->numbers[1], 2);
  EXPECT_EQ(PageArrangement(0, 0, 1, true)->numbers[1], 1);
  EXPECT_TRUE(PageArrangement(0, 0, 2, true)->rotated[0]);
  // Sixteen-up, second sheet of the first row: 17, 20, 29, 32 all have badges; every used entry has one.
  for (int n = 0; n < 6; ++n)
    for (int order = 0; order < 8; ++order)
      for (int kind = 0; kind < 4; ++kind)
        for (bool lr : {false, true}) {
          const PageArrangementRow* r = PageArrangement(n, order, kind, lr);
          for (int i = 0; i < r->count; ++i) EXPECT_GT(r->badges[i].image, 0) << n << order << kind << i;
        }
  EXPECT_EQ(PageArrangement(6, 0, 0, false), nullptr);
}

struct MarkCase {
  const char* name;
  std::function<void(OEMDEV&, DeviceDescription&)> set;
  std::function<std::vector<BadgeWant>(const RECT& paper, const RECT& sheet)> want;
  std::vector<int> absent;
};

// Finishing marks: thin and thick binding lines on a four-edge device, no punch there, the centre line of
// staple mode 8, the automatic edge at the top, two holes at the right edge, the booklet badge.
TEST_F(PaperViewTest, FinishingMarksAtTheBindingEdge) {
  DeviceDescription* desc = LibraryDeviceDescription();
  const DeviceDescription descBase = *desc;
  auto in = [](const RECT& p) { return RECT{p.left + 1, p.top + 1, p.right - 1, p.bottom - 1}; };
  const MarkCase cases[] = {
      {"4Bind thin line",
       [](OEMDEV& d, DeviceDescription& s) { s.BindingEdge = 1, d.nBinding = 0, d.bPunch = 1, d.nPunchNum = 2; },
       [&](const RECT& p, const RECT&) {
         return std::vector<BadgeWant>{{437, At(in(p).left, in(p).top, 6, 124)}};
       },
       {439, 10010, 10014, 10018}},
      {"4Bind thick line",
       [](OEMDEV& d, DeviceDescription& s) { s.BindingEdge = 1, d.nBinding = 0, d.bBinding = 1; },
       [&](const RECT& p, const RECT&) {
         return std::vector<BadgeWant>{{439, At(in(p).left, in(p).top, 6, 124)}};
       },
       {437}},
      {"staple mode 8",
       [](OEMDEV& d, DeviceDescription&) { d.bStaple = 1, d.nStapleMode = 8; },
       [&](const RECT& p, const RECT&) {
         return std::vector<BadgeWant>{{10002, At(in(p).left, in(p).top + (in(p).bottom - in(p).top) / 2 - 30, 8, 60)}};
       },
       {}},
      {"two-edge 16 two holes",
       [](OEMDEV& d, DeviceDescription& s) { s.BindingEdge = 0, d.nBinding = 16, d.bPunch = 1, d.nPunchNum = 2; },
       [&](const RECT& p, const RECT&) {
         // The holes are drawn after the line and cover its top.
         return std::vector<BadgeWant>{{10014, At(in(p).right - 10, in(p).top, 10, 60)},
                                       {437, At(in(p).right - 6, in(p).top + 60, 6, 64)}};
       },
       {}},
      {"booklet plain badge",
       [](OEMDEV& d, DeviceDescription&) { d.nDuplex = 3; },
       [&](const RECT&, const RECT& s) {
         return std::vector<BadgeWant>{{11032, At(5, s.top, 36, 36)}};
       },
       {}},
  };
  const OEMDEV base = dev_;
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    dev_ = base;
    *desc = descBase;
    c.set(dev_, *desc);
    const bool L = std::string(c.name).rfind("booklet", 0) == 0;  // a 1-up booklet turns the sheet
    const RECT sheet = L ? SheetAt(130, 92) : SheetAt(92, 130), paper = PaperOf(sheet);
    const Pixels p = Draw();
    for (const BadgeWant& w : c.want(paper, sheet)) EXPECT_RECT(p.BoundsOfId(w.id), w.rect) << w.id;
    for (int id : c.absent) EXPECT_FALSE(p.Has(id)) << id;
  }
  *desc = descBase;
}

// Automatic binding on a two-edge model: a landscape sheet resolves it to the top edge (17), and the binding
// line and the punch holes sit at the paper's top-left corner.
TEST_F(PaperViewTest, AutomaticBindingResolvedToTheTopEdgeMarksTopLeft) {
  DeviceDescription* desc = LibraryDeviceDescription();
  const DeviceDescription descBase = *desc;
  desc->BindingEdge = 0;
  dev_.nOrientation = 2;
  dev_.nBinding = kBindingAuto;
  dev_.bPunch = 1, dev_.nPunchNum = 2;
  ASSERT_EQ(GetBindingEdge(desc, dev_.nOrientation, &dev_), 17);
  const RECT paper = PaperOf(SheetAt(130, 92));
  const RECT in{paper.left + 1, paper.top + 1, paper.right - 1, paper.bottom - 1};
  const Pixels p = Draw("auto_binding_top");
  // The holes are drawn after the line and cover its left end.
  const RECT holes = p.BoundsOfId(10012), line = p.BoundsOfId(433);
  ASSERT_TRUE(p.Has(10012) && p.Has(433));
  EXPECT_EQ(holes.left, in.left);
  EXPECT_EQ(holes.top, in.top);
  EXPECT_EQ(line.left, holes.right);
  EXPECT_EQ(line.top, in.top);
  *desc = descBase;
}

// The number of copies is written at the bottom right of the pane, inside its frame.
TEST_F(PaperViewTest, CopiesAtTheBottomRight) {
  dev_.nCopies = 1;
  const Pixels one = Draw();
  dev_.nCopies = 3;
  const Pixels three = Draw("copies_3");
  RECT changed{kW, kH, -1, -1};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (one.At(x, y) != three.At(x, y)) {
        changed.left = std::min<LONG>(changed.left, x), changed.top = std::min<LONG>(changed.top, y);
        changed.right = std::max<LONG>(changed.right, x + 1), changed.bottom = std::max<LONG>(changed.bottom, y + 1);
      }
  ASSERT_GE(changed.right, 0) << "the copies text did not change";
  EXPECT_LE(changed.right, kInner.right - 2);
  EXPECT_LE(changed.bottom, kInner.bottom - 2);
  EXPECT_GT(changed.left, kW / 2);
  EXPECT_GT(changed.top, kH / 2);
}

}  // namespace

namespace {

std::u16string W(const WCHAR* s) { return reinterpret_cast<const char16_t*>(s); }

TEST(PaperViewText, ScaledNumbersAndWatermarkAngles) {
  struct Case {
    int32_t value, divisor;
    const char16_t* text;
  } cases[] = {{2159, 10, u"215.9"},  {2100, 10, u"210"}, {8500, 1000, u"8.5"}, {827, 100, u"8.27"},
               {1169, 100, u"11.69"}, {5, 100, u"0.05"},  {0, 10, u"0"},        {-2159, 10, u"-215.9"}};
  for (const Case& c : cases) {
    WCHAR out[64];
    FormatScaledNumber(c.value, c.divisor, out);
    EXPECT_EQ(W(out), c.text) << c.value << "/" << c.divisor;
  }
  EXPECT_EQ(WatermarkSine(0), 8);
  EXPECT_EQ(WatermarkCosine(0), 999);
  EXPECT_EQ(WatermarkSine(895), 999);  // 90 degrees held to 999
  EXPECT_EQ(WatermarkAngleTenths(-400), 3200);
  EXPECT_EQ(WatermarkAngleTenths(45), 450);
  EXPECT_EQ(WatermarkAngleTenths(360), 0);
  EXPECT_EQ(WatermarkAngleTenths(-32768), 3520);
}

// The caption: A4 in millimetres, the same paper repeated, a custom paper at the limits in inch, a missing
// paper with an empty name; a name that does not fit ends in the ellipsis, a tiny width draws it alone.
TEST_F(PaperViewTest, CaptionLines) {
  AttachCustomPaperLists(nullptr, 0, 0, &page_);
  WCHAR l1[600], l2[600];
  EXPECT_EQ(PaperCaptionLines(&page_, &dev_, l1, l2), 1);
  EXPECT_NE(W(l1).find(u"(210x297mm)"), std::u16string::npos) << platform::WideToUtf8(W(l1));
  EXPECT_EQ(W(l1), W(l2));
  // Custom paper 512 at the minimum width rounds its inch width up, at the maximum down.
  DeviceDescription* desc = LibraryDeviceDescription();
  Size32 minimum{}, maximum{};
  GetUserPaperLimits(desc, &minimum, &maximum);
  const int count = ui()->nCustomPaperCount;
  std::vector<PaperOptionRow> rows(static_cast<size_t>(count) + 2);
  std::memcpy(rows.data(), ui()->pCustomPaperList, sizeof(PaperOptionRow) * static_cast<size_t>(count));
  PaperOptionRow& custom = rows[static_cast<size_t>(count)];
  std::memset(&custom, 0, sizeof custom);
  custom.nSize = 188;
  custom.nId = 512;
  custom.nUnit = 1;
  std::memcpy(custom.szDisplayName, WSTR("Mine"), 5 * sizeof(WCHAR));
  custom.nWidth = minimum.cx, custom.nLength = maximum.cy;
  PaperOptionRow* saved = ui()->pCustomPaperList;
  ui()->pCustomPaperList = rows.data();
  ui()->nCustomPaperCount = count + 1;
  dev_.nPaperSize = 512;
  dev_.nOutPaperSize = 357;
  PaperCaptionLines(&page_, &dev_, l1, l2);
  const bool thousandths = desc->FigureType == 1;
  const int32_t up = thousandths ? (minimum.cx * 1000 + 253) / 254 : (minimum.cx * 100 + 253) / 254;
  const int32_t down = thousandths ? (maximum.cy * 1000) / 254 : (maximum.cy * 100) / 254;
  WCHAR a[64], b[64], want[200];
  FormatScaledNumber(up, thousandths ? 1000 : 100, a);
  FormatScaledNumber(down, thousandths ? 1000 : 100, b);
  platform::FormatW(want, WSTR("Mine (%sx%s\")"), a, b);
  EXPECT_EQ(W(l1), W(want));
  ui()->pCustomPaperList = saved;
  ui()->nCustomPaperCount = count;
  // A paper missing from every list: an empty name, the size part still follows.
  dev_.nPaperSize = 519;
  PaperCaptionLines(&page_, &dev_, l1, l2);
  EXPECT_EQ(W(l1).rfind(u" (", 0), 0u) << platform::WideToUtf8(W(l1));

  // The ellipsis: the text cut to fit, or the ellipsis alone when even it does not fit.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP target = CreateCompatibleBitmap(screen, 300, 30);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, target);
  const WCHAR* text = WSTR("A very long paper name that cannot fit");
  const int len = lstrlenW(text);
  SIZE whole{}, dots{};
  GetTextExtentPoint32W(dc, text, len, &whole);
  GetTextExtentPoint32W(dc, WSTR("..."), 3, &dots);
  for (int available : {whole.cx / 2, dots.cx - 1, 0, -20}) {
    RECT all{0, 0, 300, 30};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EllipsizeText(dc, 0, 0, text, len, whole.cx, available);
    int rightmost = -1;
    for (int x = 0; x < 300; ++x)
      for (int y = 0; y < 30; ++y)
        if (GetPixel(dc, x, y) != RGB(255, 255, 255)) rightmost = x;
    EXPECT_GE(rightmost, 0) << available;
    EXPECT_LT(rightmost, std::max<int>(available, dots.cx) + 1) << available;
  }
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
}

// The watermark: stars in every cell of a 4-up page in the colour the settings give; the booklet of a device
// that makes booklets hides it in a hosted sheet; an angle of -400 draws.
TEST_F(PaperViewTest, WatermarkColourCellsAndBooklet) {
  dev_.bNup = 1, dev_.nNup = 2, dev_.nPageLayout = 4, dev_.bWmk = 1;
  dev_.WmkInfo.crColor = RGB(0xFF, 0x00, 0x00);
  dev_.WmkInfo.bBkGrnd = 1;
  dev_.WmkInfo.nAngle = 0;
  dev_.WmkInfo.ptWmkPos = {0, 0};
  const uint32_t red = (252u << 16) | (125u << 8) | 125u;  // value / 2 + 125
  // Small faces are drawn smoothed: a star's pixels are red-ish rather than the colour itself.
  auto reddish = [](uint32_t v) {
    const int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
    return r - g > 40 && r - b > 40;
  };
  // Pixels of the stars within a few steps of a colour (their edges are smoothed over the page).
  auto near = [](const Pixels& pic, uint32_t want) {
    size_t n = 0;
    for (uint32_t v : pic.px) {
      bool close = true;
      for (int sh : {16, 8, 0}) close = close && std::abs(int((v >> sh) & 0xFF) - int((want >> sh) & 0xFF)) <= 12;
      n += close;
    }
    return n;
  };
  Pixels p = Draw("watermark_4up");
  const RECT area = CentredOn(PaperOf(SheetAt(92, 130)), 88, 126);
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 2; ++r) {
      const RECT cell = Cell(area, c, r, 2, 2);
      size_t n = 0;
      for (int y = cell.top; y < cell.bottom; ++y)
        for (int x = cell.left; x < cell.right; ++x) n += reddish(p.At(x, y));
      EXPECT_GT(n, 0u) << c << "," << r;
    }
  // Each cell's stars are clipped to it: nothing of them outside the page area.
  size_t outside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if ((x < area.left || x >= area.right || y < area.top || y >= area.bottom) && reddish(p.At(x, y))) ++outside;
  EXPECT_EQ(outside, 0u);
  // One page per sheet draws at 10 points, whose stars have pixels of the colour itself.
  dev_.bNup = 0;
  EXPECT_GT(near(Draw("watermark_1up"), red), 0u);
  // Grey mode: (g x 59 + b x 11 + r x 30) / 100 of the lightened colour in all three.
  dev_.nColorMode = 1;
  const uint32_t g = (125 * 59 + 125 * 11 + 252 * 30) / 100;
  EXPECT_GT(near(Draw(), (g << 16) | (g << 8) | g), 0u);
  EXPECT_EQ(near(Draw(), red), 0u);
  dev_.nColorMode = 0;
  dev_.WmkInfo.nAngle = -400;
  EXPECT_GT(near(Draw("watermark_angle"), red), 0u);
  // Booklet on a device with BookletPrint: hidden in the hosted sheet, shown in the stand-alone one.
  dev_.nDuplex = 3;
  DeviceDescription* desc = LibraryDeviceDescription();
  const int32_t bookletPrint = desc->BookletPrint;
  desc->BookletPrint = 1;
  GetSheetContext(&page_)->bHosted = 1;
  auto anyReddish = [&](const Pixels& pic) {
    size_t n = 0;
    for (uint32_t v : pic.px) n += reddish(v);
    return n;
  };
  EXPECT_EQ(anyReddish(Draw()), 0u);
  // The stand-alone context (not hosted; it draws its snapshot) shows it.
  PROPSHEETPAGEW standalone{};
  standalone.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
  OEMDEV* own = GetSheetOEMDEVSnapshot(&standalone);
  ASSERT_NE(own, nullptr);
  const OEMDEV kept = *own;
  *own = dev_;
  const PROPSHEETPAGEW hosted = page_;
  page_ = standalone;
  EXPECT_GT(anyReddish(Draw("watermark_booklet_standalone", 1)), 0u);
  page_ = hosted;
  *own = kept;
  desc->BookletPrint = bookletPrint;
}

}  // namespace
