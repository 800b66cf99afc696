// Control utilities: showing and enabling, the page-number sample, numbered labels from text rows, the
// trackbar marker, bitmap sizes and the wait cursor.
#include "control_utils.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <memory>
#include <string>

#include "../texts/texts_fixture.h"  // description-file fixtures
#include "framework_fixture.h"
#include "page_controls.h"
#include "sheet_context.h"
#include "vdf_writer.h"
#include "wait_cursor.h"

namespace {

using frameworktest::TestDialog;

bool Visible(HWND w) { return (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0; }

TEST(ShowAndEnable, AHiddenControlNeverBecomesEnabled) {
  TestDialog dlg({{u"BUTTON", 10, WS_VISIBLE, 0, 0, 50, 14, u"a"}, {u"BUTTON", 11, 0, 0, 20, 50, 14, u"b"}});
  struct Case {
    int id;
    bool visibleBefore, enabledBefore;
    BOOL enable;
    bool visibleAfter, enabledAfter;
  } cases[] = {
      {11, false, false, TRUE, false, false},  // hidden stays hidden and disabled
      {11, false, true, TRUE, false, false},  {10, true, false, TRUE, true, true},
      {10, true, true, FALSE, true, false},  // disable only
      {11, false, true, FALSE, false, false},
  };
  for (const Case& c : cases) {
    HWND w = dlg.item(c.id);
    ShowWindow(w, c.visibleBefore ? SW_SHOW : SW_HIDE);
    EnableWindow(w, c.enabledBefore);
    EnableIfVisible(w, c.enable);
    EXPECT_EQ(Visible(w), c.visibleAfter) << c.id << c.enable;
    EXPECT_EQ(IsWindowEnabled(w) != FALSE, c.enabledAfter) << c.id << c.enable;
  }
  EXPECT_EQ(ShowDlgItem(dlg.hwnd(), 10, FALSE), 1);
  EXPECT_FALSE(Visible(dlg.item(10)));
  EXPECT_FALSE(IsWindowEnabled(dlg.item(10)));
  EXPECT_EQ(ShowDlgItem(dlg.hwnd(), 10, TRUE), 1);
  EXPECT_TRUE(Visible(dlg.item(10)));
  EXPECT_TRUE(IsWindowEnabled(dlg.item(10)));
  EXPECT_EQ(ShowDlgItem(dlg.hwnd(), 99, TRUE), 0);
  ShowWindowEnabled(nullptr, TRUE);  // nothing for no window
}

// A check's table of the page's controls answers as GetDlgItem does (the first of two children with one id,
// nothing for an absent id), only for its own page, and nested checks give the outer table back.
TEST(PageControls, TheCheckTableAnswersAsTheWindowTree) {
  TestDialog page({{u"BUTTON", 10, WS_VISIBLE, 0, 0, 50, 14, u"a"},
                   {u"BUTTON", 12, WS_VISIBLE, 0, 20, 50, 14, u"b"},
                   {u"BUTTON", 10, WS_VISIBLE, 0, 40, 50, 14, u"c"}});
  TestDialog other({{u"BUTTON", 12, WS_VISIBLE, 0, 0, 50, 14, u"d"}});
  {
    const PageControlScope scope(page.hwnd());
    for (int id : {10, 12, 11, 0, -1}) EXPECT_EQ(FindPageControl(page.hwnd(), id), GetDlgItem(page.hwnd(), id)) << id;
    EXPECT_TRUE(ControlOnPage(page.hwnd(), 12));
    EXPECT_FALSE(ControlOnPage(page.hwnd(), 11));
    EXPECT_FALSE(ControlOnPage(nullptr, 12));
    EXPECT_EQ(FindPageControl(other.hwnd(), 12), other.item(12));  // another page asks the window tree
    {
      const PageControlScope inner(other.hwnd());
      EXPECT_EQ(FindPageControl(other.hwnd(), 12), other.item(12));
      EXPECT_EQ(FindPageControl(page.hwnd(), 12), page.item(12));
    }
    EXPECT_EQ(FindPageControl(page.hwnd(), 10), GetDlgItem(page.hwnd(), 10));
  }
  EXPECT_EQ(FindPageControl(page.hwnd(), 12), page.item(12));  // no check open: the window tree
}

// A page's controls are learned once and kept for its later checks; whatever happens to its children between
// (or during) checks - a control added, destroyed, given another id, moved to another page, the page itself
// destroyed - every answer stays the window tree's.
TEST(PageControls, ALearnedPageNeverAnswersForChildrenThatChanged) {
  ForgetPageLayouts();
  auto page = std::make_unique<TestDialog>(
      std::vector<frameworktest::ControlSpec>{{u"BUTTON", 10, WS_VISIBLE, 0, 0, 50, 14, u"a"},
                                              {u"BUTTON", 12, WS_VISIBLE, 0, 20, 50, 14, u"b"},
                                              {u"BUTTON", 10, WS_VISIBLE, 0, 40, 50, 14, u"c"}});
  TestDialog other({{u"BUTTON", 20, WS_VISIBLE, 0, 0, 50, 14, u"d"}});
  const HWND p = page->hwnd();
  auto agrees = [&](const char* step) {
    for (HWND w : {p, other.hwnd()}) {
      const PageControlScope scope(w);
      for (int id : {10, 11, 12, 13, 20, 0, -1})
        EXPECT_EQ(FindPageControl(w, id), GetDlgItem(w, id)) << step << " id " << id;
    }
  };
  { const PageControlScope learn(p, true); }
  EXPECT_EQ(LearnedPageCount(), 1);
  agrees("learned");
  const int learned = LearnedPageCount();
  agrees("kept");
  EXPECT_EQ(LearnedPageCount(), learned);  // nothing changed: nothing learned again

  HWND added = CreateWindowExW(0, u"BUTTON", u"e", WS_CHILD | WS_VISIBLE, 0, 60, 50, 14, p,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(11)), nullptr, nullptr);
  ASSERT_NE(added, nullptr);
  agrees("a control added");
  SetWindowLongPtrW(GetDlgItem(p, 12), GWLP_ID, 13);
  agrees("an id changed");
  DestroyWindow(GetDlgItem(p, 10));  // the second child with id 10 is the one found now
  agrees("the first of two ids destroyed");
  SetParent(added, other.hwnd());
  agrees("a control moved to another page");
  {
    // A change while a check runs: the open scope answers from the window tree from then on.
    const PageControlScope scope(p);
    EXPECT_EQ(FindPageControl(p, 12), nullptr);
    HWND late = CreateWindowExW(0, u"BUTTON", u"f", WS_CHILD | WS_VISIBLE, 0, 80, 50, 14, p,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(12)), nullptr, nullptr);
    EXPECT_EQ(FindPageControl(p, 12), late);
  }
  agrees("a control added during a check");
  const int before = LearnedPageCount();
  page.reset();
  EXPECT_LT(LearnedPageCount(), before);  // a destroyed page is forgotten
  ForgetPageLayouts();
  EXPECT_EQ(LearnedPageCount(), 0);
}

TEST(PageNumberSample, FollowsTheChosenFormat) {
  // The preview text of format 1 comes from the description file.
  vdf::Document d;
  d.Strings("DPE_PN_Preview").Item("DPE_PN_Preview_PageNum", u"n");
  textstest::OpenedDoc file(d);
  ASSERT_EQ(LoadPreviewPageNumText(file.get()), 1);

  auto doc = std::make_unique<DocSheetContext>();
  auto prn = std::make_unique<PrinterSheetContext>();
  InitDocSheetContext(doc.get());
  InitPrinterSheetContext(prn.get(), nullptr, doc.get());
  PROPSHEETPAGEW page{};
  page.lParam = reinterpret_cast<LPARAM>(prn.get());
  DateTimePageNoInfo& pn = GetSheetOEMDEV(&page)->DateTimePageNo;
  TestDialog dlg({{u"STATIC", 20, WS_VISIBLE, 0, 0, 80, 10, u"old"}});
  struct Case {
    int format;
    int chapter, start;
    const char16_t* text;
  } cases[] = {
      {1, 0, 5, u"5/n"}, {2, 0, 5, u"5"}, {3, 0, 5, u"-5-"}, {4, 2, 5, u"2-5"}, {7, 2, 5, u"P5"}, {0, 0, -3, u"P-3"},
  };
  for (const Case& c : cases) {
    pn.bPN_PageNumFormat = static_cast<uint8_t>(c.format);
    pn.nPN_ChapterNum = c.chapter;
    pn.nPN_StartNum = c.start;
    ShowPageNumberSample(dlg.hwnd(), &page, 20);
    EXPECT_EQ(dlg.text(20), c.text) << c.format;
  }
  // No settings behind the record: the sample stays as it was.
  PROPSHEETPAGEW none{};
  ShowPageNumberSample(dlg.hwnd(), &none, 20);
  EXPECT_EQ(dlg.text(20), u"P-3");
}

DlgDispStringRow Row(int id, const char16_t* text, const char* keyword) {
  DlgDispStringRow r{};
  r.nCtrlId[0] = id;
  StringCchCopyW(r.szText, 48, text);
  StringCchCopyA(r.szKeyword, 32, keyword);
  return r;
}

TEST(RowLabels, NumberFormattedIntoTheRowText) {
  const DlgDispStringRow rows[] = {
      Row(1, u"", "Density_Dark"),
      Row(1, u"Light %d", "Density_Light"),
      Row(1, u"Cyan", "Color_Cyan"),
      Row(1, u"%s of %d", "Bad_Format"),
      Row(1, u"Number %d, written with a long tail of words here", "Long_Text"),
      Row(0, u"", ""),
      Row(1, u"past the end %d", "After_End"),
  };
  TestDialog dlg({{u"STATIC", 30, WS_VISIBLE, 0, 0, 80, 10, u"old"}});
  struct Case {
    const char* keyword;
    int length;
    int number;
    BOOL plainDefault;
    const char16_t* text;
  } cases[] = {
      {"Density_Dark", 12, 3, FALSE, u"+3"},
      {"Density_Dark", 12, 3, TRUE, u"3"},
      {"Density_Dark", 12, -2, FALSE, u"+-2"},
      {"Density_LightXYZ", 13, 4, FALSE, u"Light 4"},  // the first 13 characters decide
      {"Density", 7, 1, FALSE, u"+1"},                 // the first row that begins with them
      {"Color_Cyan", 10, 9, FALSE, u"Cyan"},           // no placeholder: the text as it stands
      {"Bad_Format", 10, 9, FALSE, u"%s of %d"},       // other placeholders: as it stands
      {"Long_Text", 9, 2147483647, FALSE, u"Number 2147483647, written with a long tail of "},
  };
  for (const Case& c : cases) {
    SetDlgItemTextW(dlg.hwnd(), 30, u"old");
    SetDlgItemTextFromRow(dlg.hwnd(), 0, c.keyword, c.length, rows, c.number, 30, c.plainDefault);
    EXPECT_EQ(dlg.text(30), c.text) << c.keyword;
  }
  EXPECT_EQ(std::u16string(u"Number 2147483647, written with a long tail of ").size(), 47u);
  // No matching row before the end row: nothing changes.
  SetDlgItemTextW(dlg.hwnd(), 30, u"old");
  SetDlgItemTextFromRow(dlg.hwnd(), 0, "After_End", 9, rows, 1, 30, FALSE);
  EXPECT_EQ(dlg.text(30), u"old");
}

TEST(TrackbarMarker, CentredUnderTheThumb) {
  TestDialog dlg({{u"msctls_trackbar32", 40, WS_VISIBLE, 20, 20, 150, 20, u""},
                  {u"STATIC", 41, WS_VISIBLE, 100, 50, 21, 8, u"0"}});
  HWND trackbar = dlg.item(40);
  HWND marker = dlg.item(41);
  SendMessageW(trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  SendMessageW(trackbar, TBM_SETPOS, TRUE, 7);
  RECT before{};
  GetWindowRect(marker, &before);
  MapWindowPoints(HWND_DESKTOP, dlg.hwnd(), reinterpret_cast<POINT*>(&before), 2);
  CenterControlOnTrackbarThumb(dlg.hwnd(), 0, 40, 41);
  EXPECT_EQ(SendMessageW(trackbar, TBM_GETPOS, 0, 0), 0);
  RECT thumb{};
  SendMessageW(trackbar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  MapWindowPoints(trackbar, dlg.hwnd(), reinterpret_cast<POINT*>(&thumb), 2);
  RECT after{};
  GetWindowRect(marker, &after);
  MapWindowPoints(HWND_DESKTOP, dlg.hwnd(), reinterpret_cast<POINT*>(&after), 2);
  int width = before.right - before.left;
  EXPECT_EQ(after.left, thumb.left + (thumb.right - thumb.left + 1) / 2 - (width + 1) / 2);
  EXPECT_EQ(after.right - after.left, width);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_NE(after.left, before.left);
}

TEST(BitmapSize, WidthLowHeightHigh) {
  HBITMAP bitmap = CreateBitmap(7, 5, 1, 1, nullptr);
  EXPECT_EQ(GetBitmapSize(bitmap), (uint64_t{5} << 32) | 7u);
  DeleteObject(bitmap);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  EXPECT_EQ(GetBitmapSize(reinterpret_cast<HBITMAP>(brush)), 0u);
  DeleteObject(brush);
  EXPECT_EQ(GetBitmapSize(nullptr), 0u);
}

TEST(WaitCursorTest, NestedObjectsPutTheFirstCursorBack) {
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  SetCursor(arrow);
  WaitCursor outer, inner;
  InitWaitCursor(&outer);
  EXPECT_EQ(outer.nCount, 0);
  EXPECT_EQ(outer.hPrevious, nullptr);
  EXPECT_EQ(outer.hWaitCursor, wait);
  ShowWaitCursor(&outer);
  ShowWaitCursor(&outer);  // shown twice: the first replaced cursor is kept
  EXPECT_EQ(outer.hPrevious, arrow);
  InitWaitCursor(&inner);
  ShowWaitCursor(&inner);
  EXPECT_EQ(GetCursor(), wait);
  RestoreWaitCursor(&inner);
  EXPECT_EQ(GetCursor(), wait);
  RestoreWaitCursor(&outer);
  EXPECT_EQ(GetCursor(), arrow);
  // Never shown: destroying it changes nothing.
  WaitCursor unused;
  InitWaitCursor(&unused);
  SetCursor(wait);
  RestoreWaitCursor(&unused);
  EXPECT_EQ(GetCursor(), wait);
  // A count at the top starts again at 0 with the previous cursor set back.
  WaitCursor full;
  InitWaitCursor(&full);
  full.nCount = INT32_MAX;
  full.hPrevious = arrow;
  ShowWaitCursor(&full);
  EXPECT_EQ(full.nCount, 0);
  EXPECT_EQ(GetCursor(), arrow);
  SetCursor(nullptr);
}

}  // namespace
