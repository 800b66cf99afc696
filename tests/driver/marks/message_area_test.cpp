// The message area on dialogs made from resource templates: which hints show for which dialog, the area's
// geometry, the stop icon's drawing, and the tables behind them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "control_utils.h"
#include "easyset_records.h"
#include "marks_fixture.h"
#include "shared_utils.h"

using namespace markstest;

namespace {

// The result is a temporary that lives to the end of the full expression, so a caller may pass its
// c_str() straight into a call such as LoadLibraryW but must not keep the pointer. The casts at
// the calls rely on char16_t and WCHAR having the same size.
std::u16string Wide(const std::filesystem::path& p) { return p.u16string(); }

class MessageAreaTest : public MarksTest {
 protected:
  // The base runs first, since it allocates the hint blocks that the loop below looks up. An
  // ASSERT here leaves only this method, so a failed load can leave images_ null when TearDown
  // runs.
  void SetUp() override {
    MarksTest::SetUp();
    templates_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(Wide(MARKS_FIXTURE_TEMPLATES).c_str()));
    ASSERT_NE(templates_, nullptr);
    images_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(Wide(tn47test::DriverDir() / "TRAXQELR.DLL").c_str()));
    ASSERT_NE(images_, nullptr);
    SetImageResourceModule(images_);
    // The area blocks outlive a single test, so each one found is emptied. Otherwise a place
    // remembered for an earlier test's dialog could be used for a new window. The table ends at
    // the row whose dialog id is 0.
    for (HintListRow* row = HintListTable; row->nDialogId; ++row)
      if (MessageAreaBlock* block = FindMessageAreaBlock(row->nDialogId)) {
        *block = MessageAreaBlock{};
        UnlockMessageAreaBlock(row->nDialogId);
      }
  }
  // Undoes SetUp in reverse: windows go before the module that holds their templates, and the
  // image module is unregistered before it is freed. The null tests cover a SetUp that stopped
  // halfway.
  void TearDown() override {
    for (HWND d : dialogs_) DestroyWindow(d);
    SetImageResourceModule(nullptr);
    if (images_) FreeLibrary(images_);
    if (templates_) FreeLibrary(templates_);
    MarksTest::TearDown();
  }
  // A dialog of the fixture templates whose page parameter is the sheet's page record.
  HWND Dialog(int templateId) {
    // The creation parameter is 0 and the page record is stored afterwards, so the dialog
    // procedure can't see it during WM_INITDIALOG. The handle goes into dialogs_, which keeps the
    // window alive until TearDown.
    HWND d = CreateDialogParamW(templates_, MAKEINTRESOURCEW(templateId), nullptr, enginetest::PlainPageProc, 0);
    EXPECT_NE(d, nullptr) << templateId;
    SetWindowLongPtrW(d, DWLP_USER, reinterpret_cast<LONG_PTR>(&page_));
    dialogs_.push_back(d);
    return d;
  }
  static std::u16string Area(HWND d) {
    WCHAR text[2048] = {};
    GetDlgItemTextW(d, kMessageEditControl, text, 2048);
    return text;
  }
  static RECT Place(HWND d, int id) {
    RECT r{};
    GetControlRectInDialog(d, id, &r);
    return r;
  }
  // A hidden area is expected to be collapsed to no width and no height, so both must be zero; a
  // rectangle flat in one direction doesn't count.
  static bool Empty(const RECT& r) { return r.right == r.left && r.bottom == r.top; }
  std::u16string Hint(int slot) { return Pool(kHintStr, slot); }
  // One item is enough to switch the form list's conditional hint from slot 200 to slot 201. The
  // cast drops const only because LVITEMW has a writable text pointer; inserting reads the text.
  void AddListViewItem(HWND d) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.pszText = const_cast<LPWSTR>(WSTR("Form1"));
    SendMessageW(GetDlgItem(d, kOverlayFormListView), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }

  HMODULE templates_ = nullptr;
  HMODULE images_ = nullptr;
  std::vector<HWND> dialogs_;
};

// Needs no fixture, because it reads only the static tables. The whole dialog list is compared, so
// a row that is added, dropped or moved fails here.
TEST(MessageAreaTables, RowsInTheirOrder) {
  const std::vector<int32_t> dialogs = {200, 201, 202, 203, 204,  205, 206, 207, 208,  100, 101, 109, 112, 104, 105,
                                        161, 102, 107, 131, 2171, 163, 127, 126, 2524, 158, 160, 159, 115, 168, 187};
  std::vector<int32_t> got;
  for (const HintListRow* row = HintListTable; row->nDialogId; ++row) got.push_back(row->nDialogId);
  EXPECT_EQ(got, dialogs);

  // 186 marks, each bitmap pair's rows together; 1120 is the only id with two rows (both image 198).
  std::map<int, int> perImage;
  std::map<int32_t, int> perId;
  int rows = 0;
  for (const NoteMarkTableRow* row = NoteMarkTable; row->nMarkId; ++row, ++rows) {
    perImage[row->wImageId]++;
    perId[row->nMarkId]++;
    EXPECT_EQ(row->wMaskId, row->wImageId + 1) << row->nMarkId;
  }
  EXPECT_EQ(rows, kNoteMarkRows);
  // The four groups add up to the 186 rows: 130 + 50 + 2 + 4.
  EXPECT_EQ(perImage, (std::map<int, int>{{198, 130}, {202, 50}, {403, 2}, {405, 4}}));
  for (const auto& [id, n] : perId) EXPECT_EQ(n, id == 1120 ? 2 : 1) << id;
  EXPECT_EQ(NoteMarkTable[0].nMarkId, 1115);
  // Indexes 129 and 130 are the two sides of a group border: the 130 rows of image 198 fill 0 to
  // 129, and the next group starts at 130.
  EXPECT_EQ(NoteMarkTable[129].nMarkId, 3283);
  EXPECT_EQ(NoteMarkTable[130].nMarkId, 2279);
  EXPECT_EQ(FindNoteMarkRow(1929)->wImageId, 403);
  EXPECT_EQ(FindNoteMarkRow(2233)->wImageId, 405);
}

TEST_F(MessageAreaTest, OverlayFormListShowsItsConditionalHintWithoutAnyRule) {
  HWND d = Dialog(127);
  const RECT edit = Place(d, kMessageEditControl);
  DispHintControl(d, &page_, 2516);
  EXPECT_EQ(Area(d), Hint(200));
  // The area stays where the template put it; the icon is at least as large as the stop bitmap.
  EXPECT_EQ(Place(d, kMessageEditControl).left, edit.left);
  const RECT icon = Place(d, kStopIconControl);
  HBITMAP stop = LoadBitmapW(images_, MAKEINTRESOURCEW(410));
  // The size comes packed in 64 bits, width in the low half and height in the high half. Dividing
  // by 2 and multiplying again rounds an odd side down, so a 33 pixel bitmap asks for an icon of
  // at least 32.
  const uint64_t size = GetBitmapSize(stop);
  DeleteObject(stop);
  EXPECT_GE(icon.right - icon.left, static_cast<LONG>(size & 0xFFFFFFFF) / 2 * 2);
  EXPECT_GE(icon.bottom - icon.top, static_cast<LONG>(size >> 32) / 2 * 2);

  AddListViewItem(d);
  DispHintControl(d, &page_, 2516);
  EXPECT_EQ(Area(d), Hint(201));

  // Hint slots of the dialog's row follow the conditional hint; a slot added twice shows once.
  AddHintSlot(127, 60);
  AddHintSlot(127, 61);
  AddHintSlot(127, 60);
  DispHintControl(d, &page_, 2516);
  EXPECT_EQ(Area(d), Hint(201) + u"\r\n" + Hint(60) + u"\r\n" + Hint(61));

  // A list in use without slots: the conditional hint alone.
  ClearHintLists();
  // The flag is set by hand because clearing the lists has just reset it. This makes the state
  // that rules alone would not leave: in use, with a count of 0.
  FindHintListRow(127)->bInUse = 1;
  DispHintControl(d, &page_, 2516);
  EXPECT_EQ(Area(d), Hint(201));
}

TEST_F(MessageAreaTest, TheSecondOverlayManagerMapsToADialogWithoutRow) {
  // The slot is put on 127 so that a wrong mapping would show up as an extra line in dialog 194.
  AddHintSlot(127, 60);
  HWND d = Dialog(194);
  const RECT icon = Place(d, kStopIconControl);
  LibraryDeviceDescription()->PrinterOverlay_MgrType = 2;
  EXPECT_EQ(MapHintDialogId(2516), 194);
  EXPECT_EQ(MapHintDialogId(2517), 194);
  DispHintControl(d, &page_, 2516);
  // Only the conditional hint: the rule slots of 127 are not its, and its area is left where it is.
  EXPECT_EQ(Area(d), Hint(200));
  const RECT after = Place(d, kStopIconControl);
  EXPECT_EQ(after.left, icon.left);
  EXPECT_EQ(after.right, icon.right);
  // With manager type 1 the same id 2516 leads back to 127. The checks after it cover several ids
  // sharing one dialog (2286 and 2287 give 126) and an id that maps to itself (131).
  LibraryDeviceDescription()->PrinterOverlay_MgrType = 1;
  EXPECT_EQ(MapHintDialogId(2516), 127);
  EXPECT_EQ(MapHintDialogId(2286), 126);
  EXPECT_EQ(MapHintDialogId(2287), 126);
  EXPECT_EQ(MapHintDialogId(2225), 115);
  EXPECT_EQ(MapHintDialogId(131), 131);
}

TEST_F(MessageAreaTest, DialogsWithoutRowShowNothing) {
  // 194 given itself has no conditional hint and no row; 156 has a conditional hint (304) but no row.
  ASSERT_FALSE(Hint(304).empty());
  for (int id : {194, 156}) {
    HWND d = Dialog(id);
    // The marker text tells an untouched area from one that was written or emptied.
    SetDlgItemTextW(d, kMessageEditControl, WSTR("before"));
    const RECT edit = Place(d, kMessageEditControl);
    DispHintControl(d, &page_, id);
    EXPECT_EQ(Area(d), u"before") << id;
    EXPECT_EQ(Place(d, kMessageEditControl).right, edit.right) << id;
  }
  WCHAR text[kMessageAreaUnits] = {};
  EXPECT_EQ(GetConditionalHint(nullptr, &page_, 156, text), 1);  // the hint exists; the dialog has no area
}

TEST_F(MessageAreaTest, UserSettingHintFollowsThePageFlags) {
  HWND d = Dialog(131);
  const struct {
    // Bit 0x08 is decided first: 0x18 has both bits and still gives slot 51, while 0x10 alone
    // gives 12. With neither bit the slot is 50, and 0x04 changes nothing.
    int32_t flags;
    int slot;
  } cases[] = {{0x08, 51}, {0x18, 51}, {0x10, 12}, {0, 50}, {0x04, 50}};
  for (const auto& c : cases) {
    ui()->PageFlags = c.flags;
    DispHintControl(d, &page_, 131);
    EXPECT_EQ(Area(d), Hint(c.slot)) << c.flags;
  }
}

TEST_F(MessageAreaTest, LayoutHidesTheAreaWithoutHintsAndShowsItBackAtItsPlace) {
  HWND d = Dialog(101);
  // Taken before the first layout, which collapses the area. Showing it again must bring back
  // these four edges, not the collapsed ones.
  const RECT edit = Place(d, kMessageEditControl);
  dev_.nDuplex = 1;
  DispHintControl(d, &page_, 101);
  EXPECT_TRUE(Empty(Place(d, kMessageEditControl)));
  EXPECT_TRUE(Empty(Place(d, kStopIconControl)));
  dev_.nDuplex = 3;  // booklet
  DispHintControl(d, &page_, 101);
  EXPECT_EQ(Area(d), Hint(75));
  const RECT shown = Place(d, kMessageEditControl);
  EXPECT_EQ(shown.left, edit.left);
  EXPECT_EQ(shown.top, edit.top);
  EXPECT_EQ(shown.right, edit.right);
  EXPECT_EQ(shown.bottom, edit.bottom);
}

TEST_F(MessageAreaTest, APageInsideMyTabIsLeftAlone) {
  HWND d = Dialog(131);
  SetDlgItemTextW(d, kMessageEditControl, WSTR("before"));
  // The state is a local variable, so the pointer to it is cleared before the test ends. Either a
  // matching signature or a child window equal to the dialog is enough to keep the area from being
  // written.
  MyTabState state{};
  state.dwSignature = kMyTabSignature;
  ui()->pMyTabState = &state;
  DispHintControl(d, &page_, 131);
  EXPECT_EQ(Area(d), u"before");
  // My Tab's child window: the same.
  state.dwSignature = 0;
  state.hChildWindow = d;
  DispHintControl(d, &page_, 131);
  EXPECT_EQ(Area(d), u"before");
  // Without the My Tab test the page's own area is written.
  UpdateMessageArea(d, &page_, 131, 0);
  EXPECT_EQ(Area(d), Hint(50));
  state.hChildWindow = nullptr;
  DispHintControl(d, &page_, 131);
  EXPECT_EQ(Area(d), Hint(50));
  ui()->pMyTabState = nullptr;
}

TEST_F(MessageAreaTest, EditEasySetHints) {
  HWND d = Dialog(168);
  EasySetItem factory{}, shared{}, mine{};
  factory.header.factory = 1;
  mine.isPrivate = 1;
  EasySetItem* items[3] = {&factory, &shared, &mine};
  HWND list = GetDlgItem(d, kEasySetListBox);
  // The loop variable is a reference to the array element, because the list keeps the address of
  // the pointer, not of the preset. A copy would leave every entry pointing at a variable that is
  // gone after the loop.
  for (EasySetItem*& item : items) {
    LRESULT i = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WSTR("preset")));
    SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  LRESULT broken = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WSTR("no preset")));
  SetDlgItemTextW(d, kEasySetNameEdit, WSTR(""));
  DispHintControl(d, &page_, 168);  // nothing selected
  EXPECT_TRUE(Empty(Place(d, kMessageEditControl)));
  // No printer: the user is no administrator. Dlg_EasySet is TYPE2 in the sample model.
  const struct {
    // The selections count on the list keeping insertion order: 0 factory, 1 shared, 2 private. A
    // factory or shared preset gives slot 34, and an empty name adds 35. A private preset gives 36
    // when named, but only 35 when the name is empty.
    int selection;
    const char16_t* name;
    std::vector<int> slots;
  } cases[] = {
      {0, u"", {34, 35}},
      {1, u"Mine", {34}},
      {2, u"Mine", {36}},
      {2, u"", {35}},
  };
  for (const auto& c : cases) {
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(c.selection), 0);
    SetDlgItemTextW(d, kEasySetNameEdit, reinterpret_cast<LPCWSTR>(c.name));
    DispHintControl(d, &page_, 168);
    std::u16string expected;
    for (int s : c.slots) expected += (expected.empty() ? u"" : u"\r\n") + Hint(s);
    EXPECT_EQ(Area(d), expected) << c.selection;
  }
  // An entry without a preset gives no hint.
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(broken), 0);
  WCHAR text[kMessageAreaUnits] = {};
  EXPECT_EQ(GetConditionalHint(d, &page_, 168, text), 0);
  EXPECT_EQ(text[0], 0);
}

TEST_F(MessageAreaTest, StopIconIsTheMaskThenTheImage) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC, since a bitmap compatible with a fresh memory DC would be monochrome
  // and lose the colours compared below.
  HBITMAP target = CreateCompatibleBitmap(screen, 48, 48);
  HGDIOBJ old = SelectObject(dc, target);
  RECT all{0, 0, 48, 48};
  HBRUSH grey = CreateSolidBrush(RGB(0x80, 0x90, 0xA0));
  FillRect(dc, &all, grey);
  DeleteObject(grey);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_STATIC;
  item.CtlID = kStopIconControl;
  item.hDC = dc;
  item.rcItem = all;
  DrawMessageAreaStopIcon(&item);

  HBITMAP image = LoadBitmapW(images_, MAKEINTRESOURCEW(410));
  HBITMAP mask = LoadBitmapW(images_, MAKEINTRESOURCEW(411));
  ASSERT_NE(image, nullptr);
  ASSERT_NE(mask, nullptr);
  const uint64_t size = GetBitmapSize(image);
  const int w = static_cast<int>(size & 0xFFFFFFFF), h = static_cast<int>(size >> 32);
  // The icon is centred in the 48 pixel square: a width of 32 would start at 24 - 16 = 8.
  const int x0 = 24 - w / 2, y0 = 24 - h / 2;
  HDC src = CreateCompatibleDC(screen);
  int differing = 0, inked = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      SelectObject(src, mask);
      const COLORREF m = GetPixel(src, x, y);
      SelectObject(src, image);
      const COLORREF i = GetPixel(src, x, y);
      // The mask is combined with AND, then the image with XOR. A white mask pixel under a black
      // image pixel keeps the grey; a black mask pixel gives the image's own colour.
      const COLORREF expected = (RGB(0x80, 0x90, 0xA0) & m) ^ i;
      if (GetPixel(dc, x0 + x, y0 + y) != expected) ++differing;
      if (expected != RGB(0x80, 0x90, 0xA0)) ++inked;
    }
  EXPECT_EQ(differing, 0);
  // Without this, bitmaps that change no pixel would pass the comparison although nothing visible
  // was drawn.
  EXPECT_GT(inked, 0);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x80, 0x90, 0xA0));  // outside the icon: untouched
  // The DC goes first because a bitmap can't be deleted while it is selected into one. For the
  // same reason the old bitmap is put back before the target is deleted.
  DeleteDC(src);
  DeleteObject(image);
  DeleteObject(mask);
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

TEST_F(MessageAreaTest, HintRulesFillTheListsOfTheirPages) {
  Rules(
      "rule hint\n  if DoubleSides = Duplex\n  expr 0 end\n  action evaluate 60\n"
      "rule hint\n  if DoubleSides = Duplex\n  if Copies > 1\n  expr 0 1 and end\n  action evaluate 60\n"
      "  action evaluate 61\n"
      "rule hint\n  if DoubleSides = Simplex\n  expr 0 end\n  action evaluate 62\n");
  HWND d = Dialog(101);
  Set("DoubleSides", OptionValue("DoubleSides", "Duplex"));
  Set("Copies", 2);
  Check(d);
  // The conditions are postfix, so "0 1 and" needs both. With Duplex and 2 copies the first two
  // rules fire and add 60, 60 and 61, which leaves two slots. The same list is expected on 101 and
  // 201, but not on 100.
  for (int id : {101, 201}) {
    HintListRow* row = FindHintListRow(id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->bInUse, 1) << id;
    EXPECT_EQ(row->nCount, 2) << id;
  }
  EXPECT_EQ(FindHintListRow(100)->bInUse, 0);
  DispHintControl(d, &page_, 101);
  EXPECT_EQ(Area(d), Hint(60) + u"\r\n" + Hint(61));
  // The next check empties the lists first.
  Set("DoubleSides", OptionValue("DoubleSides", "Simplex"));
  // A nonzero control makes Check skip the fixed settings, yet the hint lists are still cleared.
  // Only the Simplex rule holds now, so 60 and 61 must be gone.
  Check(d, 1286);
  DispHintControl(d, &page_, 101);
  EXPECT_EQ(Area(d), Hint(62));
}

}  // namespace
