// The Overlay Form file Management dialog over the sheet's device form list, opened from the Overlay
// Information dialog of a model whose forms live on the device: moving forms, New and its checks, Remove, OK
// rebuilding the list, template 194, and the row drawing of its owner-drawn list views.
#include "form_file_manage_dialog.h"

#include <automation/pictures.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "../constraints/check_fixture.h"
#include "company_name.h"
#include "device_library_binding.h"
#include "form_lists.h"
#include "list_view_rows.h"
#include "modal_dialogs.h"
#include "overlay_info_dialog.h"

namespace fs = std::filesystem;
namespace step = automation::step;

namespace {

// Ids of the controls the scripts press and read. kManage sits in the Overlay Information dialog
// and opens the management dialog; the others belong to the management dialog itself.
constexpr int kAddSel = 1564, kAddAll = 1565, kRemove = 1566, kNew = 1569, kFileEdit = 1572, kNameEdit = 1574,
              kManage = 1143, kMessage = 1016;
constexpr int32_t kHdd = 1, kCard = 2;  // the sample model's OvlForm_Location ids

// Fixture that gives each test a loaded dialog resource library and a device form list on the
// sheet. Tests put nodes in the list with Add, play a script through Run, and read the list again
// with Names once the dialog has ended.
class FormManageTest : public checktest::CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    UnbindDeviceDependentLibrary();
    RawOnlyPrinter();
    const std::u16string dlg = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELS.DLL").string());
    resources_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(dlg.c_str()));
    ASSERT_NE(resources_, nullptr);
    SetDialogResourceModule(resources_);
    // These two values give the sheet template 195 for Overlay Information and the management
    // dialog with two lists. A test that wants the other management template changes
    // PrinterOverlay_MgrType before Run.
    Desc()->Overlay_DlgType = 0;
    Desc()->PrinterOverlay_MgrType = 1;
    // The same three names are used for the fresh load in the last dialog test, so what the dialog
    // stores is read back from the same place.
    Ui()->OverlayFormList = LoadDeviceFormList(CompanyName(), WSTR("Raw Printer"), WSTR("TN47-2 PS"));
    Ui()->nOverlayFormListKind = 0;
    ASSERT_NE(List(), nullptr);
  }
  // The order matters. The list is freed before the two pointers are cleared, because
  // CurrentOverlayForm may point at one of its nodes. The resource module is taken out of use
  // before its library is unloaded, and the base class comes last because Ui() works on its page.
  void TearDown() override {
    automation::ClearDialogScripts();
    // SetUp may have stopped at an assertion before the list existed, so both the list and the
    // library are tested before they are released.
    if (List()) FreeDeviceFormList(List());
    Ui()->OverlayFormList = nullptr;
    Ui()->CurrentOverlayForm = nullptr;
    SetDialogResourceModule(nullptr);
    if (resources_) FreeLibrary(resources_);
    CheckTest::TearDown();
  }
  SheetUiState* Ui() { return GetSheetUiState(&page_); }
  // Reads the field anew at each call, so Names after Run sees the list the dialog left there,
  // even if OK put other nodes in it.
  DeviceFormList* List() { return static_cast<DeviceFormList*>(Ui()->OverlayFormList); }
  // A node of the sheet's list: in the driver's list, or only found on the device.
  DeviceFormNode* Add(const char* file, const char* name, int32_t location, bool found, bool inDriver) {
    DeviceFormNode* n = AddDeviceForm(List(), file, location);
    EXPECT_NE(n, nullptr);
    // The copy stops one byte short of the field, so a long name cannot overwrite the last byte.
    std::strncpy(n->szFormName, name, sizeof(n->szFormName) - 1);
    n->bFoundOnDevice = found;
    n->bInDriverList = inDriver;
    return n;
  }
  // File names of the nodes on one side, in list order: true gives the driver's forms, false those
  // merely found on the device. The double negation turns any nonzero flag into true before the
  // comparison.
  std::vector<std::string> Names(bool inDriver) {
    std::vector<std::string> out;
    for (DeviceFormNode* n = List()->pHead; n; n = n->pNext)
      if (!!n->bInDriverList == inDriver) out.push_back(n->szFname);
    return out;
  }
  // Plays the steps in order, then clicks the control `end`, and returns the dialog's result. The
  // script has to be registered before MyDialogBox, which returns only when the dialog has closed.
  // The template id is asked for here, so the description must be set up before the call.
  INT_PTR Run(std::vector<std::function<void(HWND)>> steps, int end) {
    std::vector<automation::DialogStep> script;
    for (auto& s : steps) script.push_back(step::Do(s));
    script.push_back(step::Click(end));
    automation::ScriptDialog(static_cast<WORD>(FormFileManageTemplateId()), script);
    return MyDialogBox(resources_, nullptr, FormFileManageTemplateId(), FormFileManageDlgProc,
                       reinterpret_cast<LPARAM>(&page_));
  }
  // Texts of one column from top to bottom. A missing list view gives an empty result just as an
  // empty one does, so a test that cares about the difference has to look for the control itself.
  static std::vector<std::u16string> Column(HWND d, int list, int column) {
    std::vector<std::u16string> out;
    HWND lv = GetDlgItem(d, list);
    for (int i = 0; lv && i < ListView_GetItemCount(lv); ++i) out.push_back(automation::ListViewText(lv, i, column));
    return out;
  }
  // A control the template lacks counts as disabled, since IsWindowEnabled fails on a null window.
  static bool On(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != FALSE; }
  // The message area's text while it shows (a hidden area has no size).
  static std::u16string Area(HWND d) {
    HWND area = GetDlgItem(d, kMessage);
    RECT r{};
    // A missing or zero-width area gives an empty text, in which the search for a nonempty hint
    // fails, so the hint checks also prove that the area is showing.
    return area && GetWindowRect(area, &r) && r.right > r.left ? automation::Text(area) : u"";
  }
  // Saves the picture in a folder next to the driver's directory, which is created on first use
  // and accepted when it already exists.
  static void Picture(HWND d, const char* name) {
    const fs::path dir = tn47test::DriverDir().parent_path() / "pictures";
    fs::create_directories(dir);
    automation::SaveWindowPicture(d, dir / name);
  }
  // The expected hints come from the string pool rather than from literals, so the tests check
  // which hint is shown and not its wording.
  std::u16string Hint(int slot) { return Pool(kHintStr, slot); }

  HMODULE resources_ = nullptr;
};

TEST_F(FormManageTest, DeviceFormsMoveBetweenTheListsAndOkRebuildsTheSheetsList) {
  Add("LETTER", "Letterhead", kHdd, true, false);
  Add("INVOICE", "Invoice", kCard, true, false);
  Add("MINE", "Mine", kHdd, false, true);
  // The answers are queued up front because the script runs inside the modal call. It clicks
  // Remove twice, and there is one Yes for each.
  automation::QueueMessageBoxAnswer(IDYES);
  automation::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(
      Run({[&](HWND d) {
            // Column 0 holds the file name and column 2 the location's name: id 1 shows as Hard
            // Disk, id 2 as Memory Card. MINE was not found on the device and is in the driver's
            // list, so it starts on the other side.
            EXPECT_EQ(Column(d, kAvailableFormList, 0), (std::vector<std::u16string>{u"LETTER", u"INVOICE"}));
            EXPECT_EQ(Column(d, kAvailableFormList, 2), (std::vector<std::u16string>{u"Hard Disk", u"Memory Card"}));
            EXPECT_EQ(Column(d, kDriverFormList, 0), std::vector<std::u16string>{u"MINE"});
            Picture(d, "overlay_form_manage_127.png");
            automation::ClickListViewItem(GetDlgItem(d, kAvailableFormList), 1);
            automation::Click(GetDlgItem(d, kAddSel));
            EXPECT_EQ(Column(d, kDriverFormList, 0), (std::vector<std::u16string>{u"MINE", u"INVOICE"}));
            // No row is clicked between Add and the first Remove, so this check and that Remove
            // both rely on the moved INVOICE being selected in the driver list.
            EXPECT_FALSE(On(d, kFileEdit)) << "a device form keeps its file name";
            // Remove: the device form goes back, the hand-made one is gone.
            automation::Click(GetDlgItem(d, kRemove));
            EXPECT_EQ(Column(d, kAvailableFormList, 0), (std::vector<std::u16string>{u"LETTER", u"INVOICE"}));
            automation::ClickListViewItem(GetDlgItem(d, kDriverFormList), 0);
            EXPECT_TRUE(On(d, kFileEdit));
            automation::Click(GetDlgItem(d, kRemove));
            EXPECT_TRUE(Column(d, kDriverFormList, 0).empty());
            EXPECT_EQ(GetFocus(), GetDlgItem(d, IDOK));
            automation::Click(GetDlgItem(d, kAddAll));
            EXPECT_TRUE(Column(d, kAvailableFormList, 0).empty());
            EXPECT_EQ(Column(d, kDriverFormList, 0), (std::vector<std::u16string>{u"LETTER", u"INVOICE"}));
          }},
          IDOK),
      IDOK);
  // LETTER and INVOICE ended up on the driver side through Add All, and MINE was removed for good,
  // so no node is left with the flag clear.
  EXPECT_EQ(Names(true), (std::vector<std::string>{"LETTER", "INVOICE"}));
  EXPECT_TRUE(Names(false).empty());
}

TEST_F(FormManageTest, NewEntriesAreCheckedBeforeAnythingElse) {
  Add("LETTER.QLV", "Letterhead", kHdd, true, false);
  // Under this file name setting, nine characters before the dot are refused further down, while
  // LETTER and FORM1 pass.
  Desc()->PrinterOverlay_FileName = 2;
  EXPECT_EQ(Run({[&](HWND d) {
                  // New opens an entry with no file name yet. Until the name is valid, OK and the
                  // available list stay disabled and the focus waits in the file name field.
                  automation::Click(GetDlgItem(d, kNew));
                  EXPECT_EQ(GetFocus(), GetDlgItem(d, kFileEdit));
                  EXPECT_FALSE(On(d, IDOK));
                  EXPECT_FALSE(On(d, kAvailableFormList));
                  EXPECT_NE(Area(d).find(Hint(202)), std::u16string::npos);
                  automation::TypeText(GetDlgItem(d, kFileEdit), u"ABCDEFGHI.QLV");
                  EXPECT_FALSE(On(d, IDOK));
                  EXPECT_NE(Area(d).find(Hint(203)), std::u16string::npos);
                  automation::ChooseComboItem(GetDlgItem(d, 1619), 0);  // the device form's location
                  // The device form is LETTER.QLV, so the clash is found although the case
                  // differs. The location is chosen first because the name alone does not make a
                  // duplicate.
                  automation::TypeText(GetDlgItem(d, kFileEdit), u"letter.qlv");
                  EXPECT_FALSE(On(d, IDOK)) << "the same name at the same location as a device form";
                  EXPECT_NE(Area(d).find(Hint(204)), std::u16string::npos);
                  automation::TypeText(GetDlgItem(d, kFileEdit), u"FORM1.QLV");
                  automation::TypeText(GetDlgItem(d, kNameEdit), u"Form one");
                  EXPECT_TRUE(On(d, IDOK));
                  EXPECT_EQ(Column(d, kDriverFormList, 1), std::vector<std::u16string>{u"Form one"});
                }},
                IDOK),
            IDOK);
  // LETTER.QLV was never moved over, so OK leaves the new form as the single one in the driver's
  // list.
  EXPECT_EQ(Names(true), std::vector<std::string>{"FORM1.QLV"});
}

TEST_F(FormManageTest, TheSecondTypeHasNoAvailableListAndFoundOnlyFormsGo) {
  // Has to come before the assertion and Run, since the template id follows this value.
  Desc()->PrinterOverlay_MgrType = 2;
  ASSERT_EQ(FormFileManageTemplateId(), 194);
  Add("LETTER", "Letterhead", kHdd, true, false);
  Add("MINE", "Mine", kHdd, false, true);
  // The script ends with Cancel, yet LETTER is gone afterwards: dropping the found-only forms does
  // not depend on OK.
  Run({[&](HWND d) {
        EXPECT_EQ(GetDlgItem(d, kAvailableFormList), nullptr);
        EXPECT_EQ(Column(d, kDriverFormList, 0), std::vector<std::u16string>{u"MINE"});
        Picture(d, "overlay_form_manage_194.png");
      }},
      IDCANCEL);
  EXPECT_EQ(Names(false), std::vector<std::string>{}) << "found-only forms are dropped at the end";
  EXPECT_EQ(Names(true), std::vector<std::string>{"MINE"});
}

TEST_F(FormManageTest, OverlayInformationManagesTheDeviceForms) {
  ASSERT_EQ(OverlayInfoTemplateId(), 195);
  DeviceFormNode* mine = Add("MINE", "Mine", kHdd, false, true);
  Add("OTHER", "", kCard, false, true);
  Ui()->CurrentOverlayForm = mine;
  // The inner dialog's script is registered before the outer one runs, because the click on
  // kManage opens the second dialog while the first is still in its step. That click returns after
  // the inner dialog has closed, so the list box can be counted right behind it.
  automation::ScriptDialog(
      static_cast<WORD>(FormFileManageTemplateId()),
      {step::Do([](HWND d) { automation::Click(GetDlgItem(d, kNew)); }),
       step::Do([](HWND d) { automation::TypeText(GetDlgItem(d, kFileEdit), u"NEW.QLV"); }), step::Click(IDOK)});
  automation::ScriptDialog(195, {step::Do([&](HWND d) {
                                   // The form name goes in parentheses after the file name. OTHER
                                   // has an empty form name, so its parentheses are left out.
                                   EXPECT_EQ(
                                       automation::ListItems(GetDlgItem(d, kOverlayFormListBox)),
                                       (std::vector<std::u16string>{u"MINE (Mine) Hard Disk", u"OTHER Memory Card"}));
                                   Picture(d, "overlay_info_195.png");
                                   automation::Click(GetDlgItem(d, kManage));
                                   EXPECT_EQ(automation::ListItems(GetDlgItem(d, kOverlayFormListBox)).size(), 3u);
                                   // The former entry is chosen again by its file name and location.
                                   EXPECT_EQ(automation::ListSelection(GetDlgItem(d, kOverlayFormListBox)), 0);
                                 }),
                                 step::Click(IDOK)});
  EXPECT_EQ(MyDialogBox(resources_, nullptr, 195, OverlayInfoDlgProc, reinterpret_cast<LPARAM>(&page_)), IDOK);
  // The list was stored: a fresh load has all three.
  DeviceFormList* stored = LoadDeviceFormList(CompanyName(), WSTR("Raw Printer"), WSTR("TN47-2 PS"));
  ASSERT_NE(stored, nullptr);
  int n = 0;
  // MINE, OTHER and the NEW.QLV typed in the inner dialog make three.
  for (DeviceFormNode* node = stored->pHead; node; node = node->pNext) ++n;
  EXPECT_EQ(n, 3);
  // This list was loaded by the test itself and is separate from the sheet's, which TearDown
  // frees.
  FreeDeviceFormList(stored);
}

// ---- Row drawing ----

// Draws one row of a list view into a bitmap and gives the pixels of that row.
struct DrawnRow {
  std::vector<COLORREF> pixels;
  int width = 0, height = 0;
  // Pixels lie row by row, so with a width of 200 the point (3, 2) is at index 2 * 200 + 3 = 403.
  // The coordinates are not checked.
  COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

TEST(ListViewRows, MarksTextsAndClipping) {
  // A list of three columns with one row whose first text is longer than its column.
  HWND parent =
      CreateWindowExW(0, WSTR("STATIC"), WSTR(""), WS_POPUP, 0, 0, 400, 100, nullptr, nullptr, nullptr, nullptr);
  HWND list = CreateWindowExW(0, WSTR("SysListView32"), WSTR(""), WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 400, 80,
                              parent, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  // Three columns of 60 pixels cover x 0 to 59, 60 to 119 and 120 to 179 of the 200-pixel row
  // drawn below.
  for (int c = 0; c < 3; ++c) {
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = 60;
    ListView_InsertColumn(list, c, &column);
  }
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.pszText = const_cast<LPWSTR>(WSTR("WWWWWWWWWWWWWWWWWWWW"));
  ListView_InsertItem(list, &item);
  ListView_SetItemText(list, 0, 1, const_cast<LPWSTR>(WSTR("Name")));
  ListView_SetItemText(list, 0, 2, const_cast<LPWSTR>(WSTR("Place")));

  // Calls the drawing functions directly with a hand-filled DRAWITEMSTRUCT, as an owner-draw
  // message would supply it, on a bitmap in memory. The enabled state is set on the real list and
  // stays until the next call.
  auto draw = [&](bool enabled, UINT state, bool mark) {
    EnableWindow(list, enabled);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context and not from `dc`: a new memory context holds a one-pixel
    // monochrome bitmap, and a bitmap compatible with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 200, 16};
    // A new bitmap's contents are undefined. White is what inkIn takes for undrawn, so the ground
    // must be filled first.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_LISTVIEW;
    d.hwndItem = list;
    d.hDC = dc;
    d.rcItem = all;
    d.itemID = 0;
    d.itemState = state;
    d.itemAction = ODA_DRAWENTIRE;
    if (mark) DrawListViewItemMark(&d);
    DrawListViewItemText(&d);
    DrawListViewSubItemText(&d);
    DrawListViewThirdColumnText(&d);
    DrawnRow row;
    row.width = 200;
    row.height = 16;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 200; ++x) row.pixels.push_back(GetPixel(dc, x, y));
    // A bitmap cannot be deleted while it is selected, so the old one goes back in before the
    // clean-up.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return row;
  };
  // True if a pixel in columns x0 up to but not including x1 is not white. It stops at the first
  // one found from the top and hands out its colour if asked.
  auto inkIn = [](const DrawnRow& r, int x0, int x1, COLORREF* colour) {
    for (int y = 0; y < r.height; ++y)
      for (int x = x0; x < x1; ++x)
        if (r.At(x, y) != RGB(255, 255, 255)) {
          if (colour) *colour = r.At(x, y);
          return true;
        }
    return false;
  };
  // Without the image library the mark draws nothing; column 0's text still starts right of its room.
  SetImageResourceModule(nullptr);
  const DrawnRow plain = draw(true, 0, true);
  EXPECT_FALSE(inkIn(plain, 0, 16, nullptr));
  EXPECT_TRUE(inkIn(plain, 16, 60, nullptr));
  // The long text stops at its column: nothing of it lies in the gap before column 1's text.
  EXPECT_FALSE(inkIn(plain, 60, 61, nullptr));
  auto count = [](const DrawnRow& r, COLORREF colour) { return std::count(r.pixels.begin(), r.pixels.end(), colour); };
  // The count matches exact colours, so blended pixels at the edges of letters do not count. That
  // is why the grey and text colour checks ask for more than none and not for a fixed number.
  const DrawnRow disabled = draw(false, ODS_SELECTED, false);
  EXPECT_GT(count(disabled, GetSysColor(COLOR_GRAYTEXT)), 0) << "a disabled list draws grey, selected or not";
  EXPECT_EQ(count(disabled, GetSysColor(COLOR_WINDOWTEXT)), 0);
  EXPECT_GT(count(plain, GetSysColor(COLOR_WINDOWTEXT)), 0);

  // With the image library the mark fills its 16-pixel room at the row's left edge and changes nothing else.
  const std::u16string path = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELR.DLL").string());
  HMODULE images = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(images, nullptr);
  SetImageResourceModule(images);
  // The two rows differ in nothing but the mark, so a differing pixel can be put down to it.
  const DrawnRow marked = draw(true, 0, true);
  const DrawnRow unmarked = draw(true, 0, false);
  // The module is taken out of use before it is unloaded. The rows hold copied pixels and can
  // still be compared afterwards.
  SetImageResourceModule(nullptr);
  FreeLibrary(images);
  EXPECT_TRUE(inkIn(marked, 0, kListRowMarkSize, nullptr));
  EXPECT_FALSE(inkIn(unmarked, 0, kListRowMarkSize, nullptr));
  // ASSERT ends the test at the first differing pixel, where EXPECT could report thousands.
  for (int y = 0; y < marked.height; ++y)
    for (int x = kListRowMarkSize; x < marked.width; ++x)
      ASSERT_EQ(marked.At(x, y), unmarked.At(x, y)) << x << "," << y;
  // Destroying the parent destroys the child list view with it.
  DestroyWindow(parent);
}

}  // namespace
