// The page-number layer of the paper view and the arrangement table of its two-half views.
#include "page_numbers.h"

#include <array>

#include "paper_view_draw.h"

using namespace paperview;

namespace {

// ---- Badges ----

struct BadgeRow {
  int number;
  NumberBadge upright;
  NumberBadge rotated;
};
// Each badge is an image and its mask. Turned cells carry only first-sheet numbers, such as 1, 4,
// 13 and 16, so higher numbers like 17 or 32 have no rotated picture. They hold {0, 0}, which
// DrawCellNumbers skips.
constexpr BadgeRow kBadges[] = {
    {1, {307, 308}, {509, 510}},  {2, {309, 310}, {511, 512}},  {3, {311, 312}, {513, 514}},
    {4, {313, 314}, {515, 516}},  {5, {315, 316}, {517, 518}},  {6, {317, 318}, {519, 520}},
    {7, {319, 320}, {521, 522}},  {8, {491, 492}, {0, 0}},      {9, {321, 322}, {523, 524}},
    {10, {493, 494}, {0, 0}},     {11, {495, 496}, {0, 0}},     {12, {497, 498}, {0, 0}},
    {13, {323, 324}, {525, 526}}, {16, {325, 326}, {527, 528}}, {17, {499, 500}, {0, 0}},
    {18, {501, 502}, {0, 0}},     {20, {503, 504}, {0, 0}},     {29, {505, 506}, {0, 0}},
    {32, {507, 508}, {0, 0}},
};

constexpr NumberBadge BadgeOf(int number, bool rotated) {
  for (const BadgeRow& r : kBadges)
    if (r.number == number) return rotated ? r.rotated : r.upright;
  // An unknown number gives the same empty badge, so it is left out of the drawing without an
  // error.
  return NumberBadge{0, 0};
}

// ---- Grids and numbering ----

constexpr int kPagesPerSheet[6] = {1, 2, 4, 6, 9, 16};

// Columns and rows of one half: each half is arranged as a sheet of the other orientation.
constexpr void HalfGrid(int n, bool leftRightHalves, int& columns, int& rows) {
  // Codes 1 and 3 depend on the orientation: code 3 gives 2 by 3 in left and right halves and 3 by
  // 2 in upper and lower ones. The square grids are the same in both.
  switch (n) {
    case 1:
      columns = leftRightHalves ? 1 : 2, rows = leftRightHalves ? 2 : 1;
      break;
    case 2:
      columns = rows = 2;
      break;
    case 3:
      columns = leftRightHalves ? 2 : 3, rows = leftRightHalves ? 3 : 2;
      break;
    case 4:
      columns = rows = 3;
      break;
    case 5:
      columns = rows = 4;
      break;
    default:
      columns = rows = 1;
      break;
  }
}

// The page number of cell (c, r) of a grid in page order 4-7.
constexpr int CellNumber(int c, int r, int columns, int rows, int order) {
  // Orders 4 and 6 count along rows, 5 and 7 down columns; 6 and 7 start at the right. In a grid
  // of 3 columns and 2 rows, the top-left cell is 1, 1, 3 and 5 for orders 4 to 7, and the cell
  // below it is 4, 2, 6 and 6.
  switch (order) {
    case 4:
      return r * columns + c + 1;
    case 5:
      return c * rows + r + 1;
    case 6:
      return r * columns + (columns - 1 - c) + 1;
    case 7:
      return (columns - 1 - c) * rows + r + 1;
    default:
      return 0;
  }
}

// The numbers of the four corner cells (top-left, top-right, bottom-left, bottom-right); false for an order
// outside 4-7.
constexpr bool CornerNumbers(int columns, int rows, int order, int out[4]) {
  if (order < 4 || order > 7) return false;
  out[0] = CellNumber(0, 0, columns, rows, order);
  out[1] = CellNumber(columns - 1, 0, columns, rows, order);
  out[2] = CellNumber(0, rows - 1, columns, rows, order);
  out[3] = CellNumber(columns - 1, rows - 1, columns, rows, order);
  return true;
}

// The first sheet's numbers of one half's numbered cells, in cell order; their count (0: order does not fit).
constexpr int FirstSheetNumbers(int n, int order, bool leftRightHalves, int out[4]) {
  // A single page has only one arrangement, so the order is ignored.
  if (n == 0) {
    out[0] = 1;
    return 1;
  }
  if (n == 1) {
    if (order < 0 || order > 3) return 0;
    // For two pages, orders 1 and 3 put page 2 in the first cell.
    const bool reversed = order == 1 || order == 3;
    out[0] = reversed ? 2 : 1;
    out[1] = reversed ? 1 : 2;
    return 2;
  }
  int columns = 1, rows = 1;
  HalfGrid(n, leftRightHalves, columns, rows);
  return CornerNumbers(columns, rows, order, out) ? 4 : 0;
}

// Computes one table entry: the numbers, rotation and badges of both halves, first half first.
// Kind 0 continues the count in the second half, kind 1 repeats the same numbers, and kinds 2 and
// 3 turn the first or the second half.
constexpr PageArrangementRow BuildRow(int n, int order, int kind, bool leftRightHalves) {
  PageArrangementRow row{};
  int first[4] = {};
  const int per = FirstSheetNumbers(n, order, leftRightHalves, first);
  // An order that does not fit leaves a row with count 0, which TwoHalfView takes as a sign to
  // draw nothing.
  if (per == 0) return row;
  row.count = 2 * per;
  for (int half = 0; half < 2; ++half)
    for (int i = 0; i < per; ++i) {
      int number = first[i];
      bool rotated = false;
      if ((kind == 2 && half == 0) || (kind == 3 && half == 1)) {
        // With first-sheet numbers 1, 2, 3, 4 the turned half shows 4, 3, 2, 1, as the sheet reads
        // when rotated by 180 degrees.
        number = first[per - 1 - i];  // the turned half takes the numbers in reverse cell order
        rotated = true;
      } else if (kind == 0 && half == 1) {
        // The second half continues after a full sheet, not after the numbered corners: with 16
        // pages the corners 1, 4, 13, 16 become 17, 20, 29, 32.
        number += kPagesPerSheet[n];
      }
      const int at = half * per + i;
      row.numbers[at] = static_cast<int8_t>(number);
      row.rotated[at] = rotated;
      row.badges[at] = BadgeOf(number, rotated);
    }
  return row;
}

using ArrangementTable = std::array<std::array<std::array<std::array<PageArrangementRow, 4>, 2>, 8>, 6>;

constexpr ArrangementTable BuildTable() {
  ArrangementTable t{};
  for (int n = 0; n < 6; ++n)
    for (int order = 0; order < 8; ++order)
      for (int lr = 0; lr < 2; ++lr)
        for (int kind = 0; kind < 4; ++kind) t[n][order][lr][kind] = BuildRow(n, order, kind, lr == 1);
  return t;
}

// Built once, from the rule, when the library is loaded.
constinit const ArrangementTable kPageArrangementTable = BuildTable();

// ---- Views ----

RECT CellOf(const RECT& a, int c, int r, int columns, int rows) {
  // Multiplying before dividing makes neighbours share their edge and the last cell end at the
  // area's edge: a width of 10 in 3 columns gives edges at 0, 3, 6 and 10.
  const int W = a.right - a.left, H = a.bottom - a.top;
  return RECT{a.left + W * c / columns, a.top + H * r / rows, a.left + W * (c + 1) / columns,
              a.top + H * (r + 1) / rows};
}

// Draws the numbers of one undivided sheet: all of them for one, two or four pages, and only the
// four corner cells for larger grids.
void PlainView(HDC dc, const RECT& area, const OEMDEV* dev, bool L) {
  const int n = NupCode(dev), order = dev->nPageLayout;
  RECT cells[4];
  NumberBadge badges[4];
  int count = 0;
  if (n == 0) {
    cells[0] = area, badges[0] = UprightBadge(1), count = 1;
  } else if (n == 1) {
    // Side by side, orders 1 and 3 both reverse the pages; one above the other, only order 3 does.
    const bool reversed = L ? (order == 1 || order == 3) : order == 3;
    cells[0] = L ? CellOf(area, 0, 0, 2, 1) : CellOf(area, 0, 0, 1, 2);
    cells[1] = L ? CellOf(area, 1, 0, 2, 1) : CellOf(area, 0, 1, 1, 2);
    badges[0] = UprightBadge(reversed ? 2 : 1);
    badges[1] = UprightBadge(reversed ? 1 : 2);
    count = 2;
  } else {
    // The 2 by 2 start value serves code 2; the lines below replace it for the larger grids.
    int columns = 2, rows = 2;
    if (n == 3) columns = L ? 3 : 2, rows = L ? 2 : 3;
    if (n == 4) columns = rows = 3;
    if (n == 5) columns = rows = 4;
    int numbers[4] = {};
    // An order outside 4-7 leaves the sheet without numbers.
    if (!CornerNumbers(columns, rows, order, numbers)) return;
    cells[0] = CellOf(area, 0, 0, columns, rows);
    cells[1] = CellOf(area, columns - 1, 0, columns, rows);
    cells[2] = CellOf(area, 0, rows - 1, columns, rows);
    cells[3] = CellOf(area, columns - 1, rows - 1, columns, rows);
    for (int i = 0; i < 4; ++i) badges[i] = UprightBadge(numbers[i]);
    count = 4;
  }
  const bool top[4] = {false, false, false, false};
  DrawCellNumbers(dc, count, cells, badges, top, nullptr);
}

// The combination or booklet view in two halves; false when the page order does not fit (nothing drawn).
bool TwoHalfView(HDC dc, const RECT& area, const OEMDEV* dev, bool L, bool booklet) {
  const int n = NupCode(dev);
  const int order = dev->nPageLayout;
  if (n == 1) {
    // A two-page booklet takes orders 0 to 3, while a combination takes only 2 and 3 in left and
    // right halves, or 0 and 1 in upper and lower ones.
    const bool fits = booklet ? order <= 3 : (L ? (order == 2 || order == 3) : (order == 0 || order == 1));
    if (!fits) return false;
  } else if (n >= 2 && (order < 4 || order > 7)) {
    return false;
  }
  const int kind = booklet ? 1 : GetCombinationKind(dev);
  // A single page passes order 0 whatever the setting holds, because PageArrangement rejects
  // orders outside 0-7 before the table is reached.
  const PageArrangementRow* row = PageArrangement(n, n == 0 ? 0 : order, kind, L);
  if (!row || row->count == 0) return false;
  const int per = row->count / 2;
  RECT halves[2] = {area, area};
  LONG mid = 0;
  if (L) {
    mid = area.left + (area.right - area.left) / 2;
    halves[0].right = halves[1].left = mid;
  } else {
    mid = area.top + (area.bottom - area.top) / 2;
    halves[0].bottom = halves[1].top = mid;
  }
  int columns = 1, rows = 1;
  HalfGrid(n, L, columns, rows);
  RECT cells[8];
  bool top[8] = {};
  int corners[8] = {};
  for (int h = 0; h < 2; ++h) {
    const RECT& a = halves[h];
    for (int i = 0; i < per; ++i) {
      int c = 0, r = 0;
      // Up to code 2 every cell is numbered, so i runs through the grid row by row. Larger grids
      // number only the corners, in the order top-left, top-right, bottom-left, bottom-right that
      // CornerNumbers uses.
      if (n <= 2) {
        c = i % columns, r = i / columns;
      } else {
        c = (i == 1 || i == 3) ? columns - 1 : 0;
        r = i >= 2 ? rows - 1 : 0;
      }
      RECT cell = CellOf(a, c, r, columns, rows);
      // Cells at the middle line keep away from it.
      if (!L) {
        if (h == 0 && cell.bottom == mid) cell.bottom -= 1;
        if (h == 1 && cell.top == mid) cell.top += n == 4 ? 2 : 1;
      } else if (n >= 3) {
        if (h == 0 && cell.right == mid) cell.right -= 1;
        if (h == 1 && cell.left == mid) cell.left += 1;
      }
      const int at = h * per + i;
      cells[at] = cell;
      // A turned half has its numbers at the top edge of the cells, which is the foot of the page
      // once rotated.
      top[at] = !booklet && ((kind == 2 && h == 0) || (kind == 3 && h == 1));
      // Values 1 to 4 pin the badge to that corner of its cell in DrawCellNumbers and override the
      // top flag.
      corners[at] = (n == 4 || n == 5) ? i + 1 : 0;
    }
  }
  DrawCellNumbers(dc, row->count, cells, row->badges, top, (n == 4 || n == 5) ? corners : nullptr);
  return true;
}

}  // namespace

NumberBadge UprightBadge(int number) { return BadgeOf(number, false); }
NumberBadge RotatedBadge(int number) { return BadgeOf(number, true); }

const PageArrangementRow* PageArrangement(int n, int order, int kind, bool leftRightHalves) {
  // The four values index the table directly, so this check is what keeps the access inside it;
  // callers must expect null.
  if (n < 0 || n > 5 || order < 0 || order > 7 || kind < 0 || kind > 3) return nullptr;
  return &kPageArrangementTable[n][order][leftRightHalves ? 1 : 0][kind];
}

int GetCombinationKind(const OEMDEV* dev) {
  if (!dev || !dev->bLayout) return 0;
  switch (dev->nLayoutMode) {
    case 1:
      return 1;
    case 2:
    case 4:
      return 2;
    case 3:
    case 5:
      return 3;
    default:
      return 0;
  }
}

void DrawCellNumbers(HDC dc, int count, const RECT* cells, const NumberBadge* badges, const bool* topFlags,
                     const int* corners) {
  if (!dc || !cells || !badges) return;
  for (int i = 0; i < count; ++i) {
    SIZE s{};
    // Skips empty badges and pictures whose size cannot be read; the remaining cells are still
    // drawn.
    if (badges[i].image <= 0 || !BitmapSize(badges[i].image, &s)) continue;
    const RECT& c = cells[i];
    // Centres the badge across the cell: from 10 to 50 with a width of 8, it starts at 26.
    int x = c.left + (c.right - c.left) / 2 - s.cx / 2;
    int y = topFlags && topFlags[i] ? c.top + 1 : c.bottom - s.cy - 1;
    switch (corners ? corners[i] : 0) {
      case 1:
        x = c.left + 1, y = c.top + 1;
        break;
      case 2:
        x = c.right - s.cx - 1, y = c.top + 1;
        break;
      case 3:
        x = c.left + 1, y = c.bottom - s.cy - 1;
        break;
      case 4:
        x = c.right - s.cx - 1, y = c.bottom - s.cy - 1;
        break;
      default:
        break;
    }
    DrawImagePair(dc, badges[i].image, badges[i].mask, x, y);
  }
}

void DrawPageNumbers(HDC dc, const RECT* pageArea, const OEMDEV* dev, bool L) {
  if (!dc || !pageArea || !dev) return;
  if (IsBooklet(dev)) {
    // TwoHalfView returns false before it has drawn anything, so falling through to PlainView
    // cannot put two sets of numbers on top of each other.
    if (TwoHalfView(dc, *pageArea, dev, L, true)) return;
  } else {
    const int mode = dev->nLayoutMode;
    // Modes up to 1 split the sheet in either orientation, modes 2 and 3 only when L is set, and 4
    // and 5 only when it is not. Any other pairing gets the plain view.
    if (dev->bLayout && (mode <= 1 || ((mode == 2 || mode == 3) && L) || ((mode == 4 || mode == 5) && !L)) &&
        TwoHalfView(dc, *pageArea, dev, L, false))
      return;
  }
  PlainView(dc, *pageArea, dev, L);
}
