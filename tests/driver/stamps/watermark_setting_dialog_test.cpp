// The Watermark Setting dialog opened from the Stamp/Composition page's Edit / NewAdd button on the sample
// model, with the printer's and the user's stored lists: which controls the user's rights and the lists' room
// enable, the name and size checks, New Add and Delete, the size fit at OK, OK and Cancel against the sheet's
// lists, and a custom colour.
#include "watermark_setting_dialog.h"

#include <automation/pictures.h>
#include <platform/font_control.h>
#include <platform/modal_hooks.h>
#include <platform/store_control.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../pages/document_page_fixture.h"
#include "company_name.h"
#include "desc_lists.h"
#include "form_lists.h"
#include "stamp_page.h"
#include "watermark_lists.h"
#include "watermark_names.h"

namespace fs = std::filesystem;
namespace step = automation::step;

namespace {

// Control ids inside the dialog, looked up on the dialog's own window. The page's controls appear
// below as bare numbers: 1255 is the button that opens the dialog, 1280 the page's list of
// entries.
constexpr int kList = 1681, kName = 1677, kText = 1678, kAdd = 1602, kDelete = 1684, kSharing = 1581, kSize = 1689,
              kColor = 1351, kUp = 1679;

// Builds an entry from the template, with its own name, text and font. Key and title are zeroed in
// full before they are filled, so no bytes of the template's longer strings stay behind a shorter
// one. Without a key argument the entry has an empty key, which sets it apart from the keyed
// built-ins.
WmkInfo NewMark(const char16_t* title, const char* key = "") {
  WmkInfo w = NewWatermarkTemplate();
  std::memset(w.szKey, 0, sizeof(w.szKey));
  std::strncpy(w.szKey, key, 31);
  std::memset(w.szWmkTitle, 0, sizeof(w.szWmkTitle));
  StringCchCopyW(w.szWmkTitle, 32, reinterpret_cast<const WCHAR*>(title));
  StringCchCopyW(w.szWmkStr, 129, WSTR("Text"));
  StringCchCopyW(w.szFontName, 32, WSTR("DejaVu Sans"));
  return w;
}

// The buffer is one WCHAR longer than a 32-character title and zeroed, so a title that fills its
// field without a terminator still ends.
std::u16string Title(const WmkInfo& w) {
  WCHAR t[33] = {};
  std::memcpy(t, w.szWmkTitle, sizeof(w.szWmkTitle));
  return reinterpret_cast<const char16_t*>(t);
}

// Runs the dialog for real: Store writes the lists, OpenPage makes the page that loads them, and
// Edit presses the page's button and plays a script on the modal dialog. The tests then read the
// outcome from the working settings (Dev), the sheet's lists (Ui) and the recorded message boxes.
// A test that goes through several cases must close the sheet and call TearDownLists between them,
// or the next case would work on the previous lists.
class WatermarkDialogTest : public pagestest::DocumentPageTest {
 protected:
  void SetUp() override {
    DocumentPageTest::SetUp();
    Start(enginetest::SampleDescriptionSource());
    RawOnlyPrinter();
    for (const char* table : {"WM_Style", "WM_Color", "WM_Box"}) NameAllRows(table);
    // Several tests count the message boxes recorded so far, so each test begins with the
    // automation reset.
    automation::ResetDialogAutomation();
  }
  void TearDown() override {
    automation::ClearDialogScripts();
    // The sheet goes before the lists it works on are freed.
    if (sheet_) DestroyWindow(sheet_);
    sheet_ = nullptr;
    // A list of kind 0 is not freed as a FormFileList; its pointer is only cleared below.
    SheetUiState* ui = GetSheetUiState(&page_);
    if (ui->OverlayFormList && ui->nOverlayFormListKind != 0)
      FreeFormFileList(static_cast<FormFileList*>(ui->OverlayFormList));
    ui->OverlayFormList = nullptr;
    // LocalFree accepts null, so lists that were never loaded need no check.
    LocalFree(ui->pSharedWmkList), LocalFree(ui->pPrivateWmkList), LocalFree(ui->pWmkOrder);
    ui->pSharedWmkList = nullptr, ui->pPrivateWmkList = nullptr, ui->pWmkOrder = nullptr;
    ui->nSharedWmkCount = ui->nPrivateWmkCount = ui->nWmkOrderCount = 0;
    ui->dwSheetListsLoaded = 0;
    DocumentPageTest::TearDown();
  }
  SheetUiState* Ui() { return GetSheetUiState(&page_); }
  // Names every row of a built-in table (the end row counted) from the model's section of the same name.
  void NameAllRows(const char* table) {
    // The tables have different row types, so the rows are walked as bytes, in steps of the row
    // size that the first row states. An empty keyword marks the end row; the count stops there
    // and one is added to have that row named too.
    auto* rows = static_cast<uint8_t*>(FindStaticOptionTable(table));
    ASSERT_NE(rows, nullptr);
    const int size = reinterpret_cast<const OptionItemHead*>(rows)->nSize;
    size_t count = 0;
    while (reinterpret_cast<const OptionItemHead*>(rows + count * size)->szKeyword[0]) ++count;
    LoadOptionDispStrings(ModelFile(), table, rows, size, count + 1);
  }

  // Stores the printer's shared list (the built-ins first when asked, then numbered ones) and the user's
  // private list; the sheet loads them when its page opens.
  void Store(int shared, int own, bool builtIns = false) {
    std::vector<WmkInfo> s;
    // The built-ins stop at the number asked for: with 2 shared entries only the first two are
    // taken.
    if (builtIns)
      for (const WmkInfo* b = BuiltInWatermarks(); b->szWmkTitle[0] && static_cast<int>(s.size()) < shared; ++b)
        s.push_back(*b);
    // The names vary by two letters taken from the position: 0 gives "SAa", 26 gives "SAb", 27
    // gives "SBb". This keeps them distinct in a list of 30, which one letter could not.
    while (static_cast<int>(s.size()) < shared)
      s.push_back(
          NewMark((u"S" + std::u16string(1, u'A' + s.size() % 26) + std::u16string(1, u'a' + s.size() / 26)).c_str()));
    // Private entries are named PA, PB, PC and so on; one letter is enough for the 20 used here.
    std::vector<WmkInfo> p;
    while (static_cast<int>(p.size()) < own) p.push_back(NewMark((u"P" + std::u16string(1, u'A' + p.size())).c_str()));
    ASSERT_EQ(WritePrinterWatermarks(WSTR("Raw Printer"), s.data(), static_cast<uint32_t>(s.size())), 1);
    // The tests count on the dialog listing the shared entries first and the private ones after
    // them: with 2 shared and 1 private, index 2 is the private entry.
    ASSERT_EQ(SaveUserWatermarkLists(WSTR("Raw Printer"), WSTR("TN47-2 PS"), p.data(), static_cast<uint32_t>(p.size()),
                                     TRUE, nullptr, 0, TRUE),
              1);
  }
  HWND OpenPage() {
    Dev()->bWmk = 1;
    page_window_ = DocumentPageTest::OpenPage(190, Prc_DocWOProc);
    return page_window_;
  }
  // Opens the dialog from the page's button; the steps play on it.
  INT_PTR Edit(std::vector<automation::DialogStep> steps) {
    // A page the test has opened itself is kept, so whatever it recorded from that page stays
    // comparable.
    if (!page_window_) OpenPage();
    // Messages still waiting from the opening are handled before the test's first step looks at
    // the controls.
    steps.insert(steps.begin(), step::Do([](HWND) { automation::Pump(); }));
    // The script must be in place before the button is pressed, because the SendMessageW below
    // does not return until the modal dialog has closed. For the same reason the steps have to end
    // with one that closes it, and locals they capture by reference are filled once Edit returns.
    automation::ScriptDialog(111, std::move(steps));
    SendMessageW(page_window_, WM_COMMAND, MAKEWPARAM(1255, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(page_window_, 1255)));
    automation::Pump();
    // This is not the dialog's result; the tests judge OK and Cancel by what they changed.
    return 0;
  }
  // A control that does not exist counts as disabled, since IsWindowEnabled gives FALSE for a null
  // window.
  static bool On(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != FALSE; }
  // The dialog may refuse the choice, as it does while the current name is a duplicate, so callers
  // that care read the selection back.
  static void Choose(HWND d, int index) {
    automation::ChooseListItem(GetDlgItem(d, kList), index);
    automation::Pump();
  }
  static std::vector<std::u16string> Boxes() {
    std::vector<std::u16string> out;
    for (const auto& b : automation::MessageBoxes()) out.push_back(b.text);
    return out;
  }
  static void Picture(HWND w, const char* name) {
    const fs::path dir = tn47test::DriverDir().parent_path() / "pictures";
    fs::create_directories(dir);
    automation::SaveWindowPicture(w, dir / name);
  }
  // The order as the sheet holds it, one string per entry: the name, then "+" for a shared entry
  // or "-" for a private one, so the private PA reads "PA-".
  std::vector<std::u16string> SheetOrder() {
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < Ui()->nWmkOrderCount; ++i) {
      WCHAR n[33] = {};
      std::memcpy(n, Ui()->pWmkOrder[i].szName, 64);
      out.push_back(std::u16string(reinterpret_cast<const char16_t*>(n)) + (Ui()->pWmkOrder[i].bPublic ? u"+" : u"-"));
    }
    return out;
  }

  // Frees what one case loaded so that the next can load its own lists. The sheet must be
  // destroyed first.
  void TearDownLists() {
    SheetUiState* ui = GetSheetUiState(&page_);
    LocalFree(ui->pSharedWmkList), LocalFree(ui->pPrivateWmkList), LocalFree(ui->pWmkOrder);
    ui->pSharedWmkList = nullptr, ui->pPrivateWmkList = nullptr, ui->pWmkOrder = nullptr;
    ui->nSharedWmkCount = ui->nPrivateWmkCount = ui->nWmkOrderCount = 0;
    if (ui->OverlayFormList && ui->nOverlayFormListKind != 0)
      FreeFormFileList(static_cast<FormFileList*>(ui->OverlayFormList));
    ui->OverlayFormList = nullptr;
    // With the flag cleared, the next page to open reads the stored lists again instead of relying
    // on the freed ones.
    ui->dwSheetListsLoaded = 0;
  }
  // The process user bob, with or without the right to administer the printer.
  void Bob(bool admin) {
    // The user is added once per test; later calls change only his rights, which lets a loop
    // switch him between administrator and plain user.
    if (!bobAdded_) {
      ASSERT_TRUE(PlatformStoreAddUser(WSTR("bob"), nullptr, FALSE));
    }
    bobAdded_ = true;
    ASSERT_TRUE(PlatformStoreSetPrinterRights(WSTR("Raw Printer"), WSTR("bob"),
                                              PRINTER_ACCESS_USE | (admin ? PRINTER_ACCESS_ADMINISTER : 0)));
    ASSERT_TRUE(PlatformStoreSetProcessUser(WSTR("bob")));
  }

  // How the sheet reaches the printer: a local printer, or a printer connection (the spooler keeps no local
  // key for it) whose sheet an application opened, or that holds the user's own defaults.
  enum class Reach { Local, ApplicationOnConnection, DefaultsOnConnection };
  // Sets what the dialog can tell the cases apart by: the printer's key under HKEY_LOCAL_MACHINE
  // exists only for a local printer, and DM_USER_DEFAULT marks a sheet that holds the user's
  // defaults. Call it before the page opens.
  void ReachPrinter(Reach reach) {
    const WCHAR* key = WSTR("System\\CurrentControlSet\\Control\\Print\\Printers\\Raw Printer");
    if (reach == Reach::Local) {
      HKEY h = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
                ERROR_SUCCESS);
      RegCloseKey(h);
    } else {
      // A key that is already gone leaves the same state, so the result is not checked.
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, key);
    }
    Doc()->pOemUIPSParam->dwFlags = reach == Reach::DefaultsOnConnection ? DM_USER_DEFAULT : 0;
  }

  HWND page_window_ = nullptr;
  bool bobAdded_ = false;
};

// What the user's rights and the lists' room allow on the entry chosen.
TEST_F(WatermarkDialogTest, RightsAndRoomDecideWhatCanBeChanged) {
  // The last four flags are the expected enabled states of New Add, Delete, the sharing box and
  // the name field. New Add needs room in a list the user may write: 20 private entries, or 30
  // shared ones for an administrator. So 30 shared and 1 private still allow adding, while 30 and
  // 20 do not. Keyed entries can be edited by an administrator but neither deleted nor made
  // private.
  struct Case {
    const char* what;
    bool admin;
    int shared, own;
    bool builtIns;
    int choose;  // the entry made current (-1: none)
    bool add, remove, sharing, edit;
    Reach reach = Reach::Local;
  };
  // An administrator whose sheet an application opened on a printer connection has a user's rights.
  const Case cases[] = {
      {"user, keyed shared entry", false, 2, 1, true, 0, true, false, false, false},
      {"user, private entry", false, 2, 1, true, 2, true, true, false, true},
      {"user, 20 private", false, 1, 20, false, 5, false, true, false, true},
      {"admin, keyed shared entry", true, 6, 0, true, 3, true, false, false, true},
      {"admin, own shared entry", true, 7, 0, true, 6, true, true, true, true},
      {"admin, 30 shared, private entry", true, 30, 1, false, 30, true, true, false, true},
      {"admin, 30 shared and 20 private", true, 30, 20, false, 31, false, true, false, true},
      {"empty order", true, 0, 0, false, -1, true, false, false, false},
      {"admin by an application on a connection, keyed shared entry", true, 6, 0, true, 3, true, false, false, false,
       Reach::ApplicationOnConnection},
      {"admin by an application on a connection, own shared entry", true, 7, 0, true, 6, true, false, false, false,
       Reach::ApplicationOnConnection},
      {"admin by an application on a connection, 20 private", true, 1, 20, false, 5, false, true, false, true,
       Reach::ApplicationOnConnection},
      {"admin's defaults on a connection, own shared entry", true, 7, 0, true, 6, true, true, true, true,
       Reach::DefaultsOnConnection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The lists are stored while the printer is local; the rights and the reach under test are set
    // afterwards, before the page opens.
    ReachPrinter(Reach::Local);
    Bob(true);  // the shared list is written by an administrator
    Store(c.shared, c.own, c.builtIns);
    Bob(c.admin);
    ReachPrinter(c.reach);
    bool add = false, remove = false, sharing = false, edit = false, up = false;
    Edit({step::Do([&](HWND d) {
            if (c.choose >= 0) Choose(d, c.choose);
            if (c.choose >= 0) {
              EXPECT_EQ(Dev()->wWmkListPos, c.choose) << automation::ListSelection(GetDlgItem(d, kList));
            }
            if (c.choose < 0) {
              // With no entry to choose, the working settings hold the template, whose title is
              // empty.
              EXPECT_EQ(Title(Dev()->WmkInfo), u"");  // the template
            }
            // The states are read while the dialog is still up, since its controls are gone once
            // Edit returns.
            add = On(d, kAdd), remove = On(d, kDelete), sharing = On(d, kSharing), edit = On(d, kName);
            up = On(d, kUp);
          }),
          step::Click(IDCANCEL)});
    EXPECT_EQ(add, c.add);
    EXPECT_EQ(remove, c.remove);
    EXPECT_EQ(sharing, c.sharing);
    EXPECT_EQ(edit, c.edit);
    // An empty list has nothing to move; the other cases make no claim about this button.
    if (c.choose < 0) {
      EXPECT_FALSE(up);
    }
    DestroyWindow(sheet_);
    // Clearing the page handle makes the next Edit open a new page, which loads the next case's
    // lists.
    sheet_ = nullptr, page_window_ = nullptr;
    TearDownLists();
  }
}

TEST_F(WatermarkDialogTest, NewEntriesArePrivateUnlessAnAdministratorHasRoomInTheSharedList) {
  // The expected value is the new entry's shared flag: 1 with 2 of 30 places taken and an
  // administrator's rights, 0 when the shared list is full or the user has no such rights.
  struct Case {
    bool admin;
    int shared;
    int32_t expected;
    Reach reach = Reach::Local;
  };
  for (const Case c :
       {Case{false, 2, 0}, Case{true, 2, 1}, Case{true, 30, 0}, Case{true, 2, 0, Reach::ApplicationOnConnection},
        Case{true, 2, 1, Reach::DefaultsOnConnection}}) {
    ReachPrinter(Reach::Local);
    Bob(true);
    Store(c.shared, 0);
    Bob(c.admin);
    ReachPrinter(c.reach);
    int32_t made = -1;
    std::u16string focusName;
    Edit({step::Click(kAdd), step::Do([&](HWND d) {
            automation::Pump();
            // No private entries were stored, so the old ones fill indexes 0 to shared - 1 and the
            // new entry is the one at index shared. If there is no such entry, -1 is kept and the
            // comparison fails.
            const WatermarkListItem* r = GetWatermarkListItem(d, c.shared);
            made = r ? r->bShared : -1;
            focusName = GetFocus() == GetDlgItem(d, kName) ? u"name" : u"other";
          }),
          step::Click(IDCANCEL)});
    EXPECT_EQ(made, c.expected) << c.admin << " " << c.shared << " " << static_cast<int>(c.reach);
    EXPECT_EQ(focusName, u"name");
    DestroyWindow(sheet_);
    sheet_ = nullptr, page_window_ = nullptr;
    TearDownLists();
  }
}

// Names are compared when another entry is chosen, and case counts. PB renamed "PA" collides with
// the first entry: one box appears, the selection stays at 1 and the focus goes to the name.
// Renamed "pa" it is accepted, and the move to 0 goes through.
TEST_F(WatermarkDialogTest, ANameMayNotRepeatAnotherExactly) {
  Bob(true);
  Store(0, 2);
  std::vector<int> current;
  bool focusOnName = false;
  Edit({step::Do([&](HWND d) {
          Choose(d, 1);
          automation::TypeText(GetDlgItem(d, kName), u"PA");
          Choose(d, 0);
          focusOnName = GetFocus() == GetDlgItem(d, kName);
          // Both the stored position and the visible selection are checked, since a refused choice
          // has to leave them in step.
          current.push_back(Dev()->wWmkListPos);
          current.push_back(automation::ListSelection(GetDlgItem(d, kList)));
          automation::TypeText(GetDlgItem(d, kName), u"pa");
          Choose(d, 0);
          current.push_back(Dev()->wWmkListPos);
        }),
        step::Click(IDOK)});
  const std::vector<std::u16string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(u"\"PA\" is already used"), std::u16string::npos);
  EXPECT_NE(boxes[0].find(u"Enter another name"), std::u16string::npos);
  EXPECT_EQ(automation::MessageBoxes()[0].caption, u"TN47-2 PS");
  EXPECT_TRUE(focusOnName);
  EXPECT_EQ(current, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(SheetOrder(), (std::vector<std::u16string>{u"PA-", u"pa-"}));
}

TEST_F(WatermarkDialogTest, ASizeOutsideItsRangeIsNotStoredAndOKWarns) {
  Bob(true);
  Store(0, 1);
  std::vector<uint16_t> sizes;
  bool open = false, focusOnSize = false;
  uint16_t first = 0;
  Edit({step::Do([&](HWND d) {
          first = Dev()->WmkInfo.wSize;
          // Every keystroke is judged by itself. For "300", the "3" is below the range and leaves
          // the old size, "30" is stored, then "300" replaces it.
          for (const char16_t* typed : {u"601", u"6", u"300"}) {
            automation::TypeText(GetDlgItem(d, kSize), typed);
            sizes.push_back(Dev()->WmkInfo.wSize);
          }
          // The working size is now a valid 60 while the field shows 601. OK has to look at the
          // field's text, or it would close without a word.
          automation::TypeText(GetDlgItem(d, kSize), u"601");
          // OK is sent from inside the step so that the refusal can be examined with the dialog
          // still open; the Cancel step then closes it.
          SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          open = IsWindow(d) != FALSE;
          focusOnSize = GetFocus() == GetDlgItem(d, kSize);
        }),
        step::Click(IDCANCEL)});
  // Typed one key at a time: "60" on the way to "601" is a size, "601" and "6" are not.
  EXPECT_EQ(first, 72);
  EXPECT_EQ(sizes, (std::vector<uint16_t>{60, 60, 300}));
  EXPECT_TRUE(open);
  EXPECT_TRUE(focusOnSize);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find(u"from 7 to 600 points"), std::u16string::npos)
      << std::string(Boxes()[0].begin(), Boxes()[0].end());
}

TEST_F(WatermarkDialogTest, DeletingTheLastSelectsTheNewLastAndTheOnlyOneLeavesTheTemplate) {
  Bob(true);
  Store(0, 3);
  std::vector<std::u16string> current;
  Edit({step::Do([&](HWND d) {
          Choose(d, 2);
          for (int i = 0; i < 3; ++i) {
            // Delete asks for confirmation in a modal box, so the answer has to be queued before
            // the command is sent.
            automation::QueueMessageBoxAnswer(IDYES);
            SendMessageW(d, WM_COMMAND, MAKEWPARAM(kDelete, BN_CLICKED), 0);
            automation::Pump();
            // Notes the title and the selection plus one, so that no selection (-1) reads as 0.
            // From PA, PB, PC with the last chosen, the three deletions give "PB@2", "PA@1" and
            // "@0".
            current.push_back(
                Title(Dev()->WmkInfo) + u"@" +
                std::u16string(1, static_cast<char16_t>(u'0' + automation::ListSelection(GetDlgItem(d, kList)) + 1)));
          }
          EXPECT_FALSE(On(d, kDelete));
          EXPECT_TRUE(On(d, kAdd));
        }),
        step::Click(IDOK)});
  EXPECT_EQ(current, (std::vector<std::u16string>{u"PB@2", u"PA@1", u"@0"}));
  // The whole record must match the template byte for byte, so nothing of the deleted entry
  // lingers in the working settings.
  EXPECT_EQ(std::memcmp(&Dev()->WmkInfo, &NewWatermarkTemplate(), sizeof(WmkInfo)), 0);
  // OK with every entry deleted empties the sheet's lists: the deletions take effect at apply.
  EXPECT_EQ(Ui()->nPrivateWmkCount, 0u);
  EXPECT_EQ(Ui()->nWmkOrderCount, 0u);
  EXPECT_TRUE(automation::ListItems(GetDlgItem(page_window_, 1280)).empty());
}

TEST_F(WatermarkDialogTest, OKRebuildsTheListsInListOrderAndClearsTheFitNotice) {
  Bob(true);
  Store(2, 1, true);
  // Both are given non-zero values so that the zeros after OK prove they were cleared.
  Desc()->FontCheckState1 = 600, Desc()->FontCheckState2 = 40;
  Edit({step::Do([&](HWND d) {
          // The private entry starts at index 2, behind the two built-ins, and two moves take it
          // to the top. The order is kept apart from the two lists, so a private entry may stand
          // before shared ones.
          Choose(d, 2);
          SendMessageW(d, WM_COMMAND, MAKEWPARAM(kUp, BN_CLICKED), 0);
          SendMessageW(d, WM_COMMAND, MAKEWPARAM(kUp, BN_CLICKED), 0);
          Picture(d, "watermark_setting.png");
        }),
        step::Click(IDOK)});
  EXPECT_EQ(SheetOrder(), (std::vector<std::u16string>{u"PA-", u"CONFIDENTIAL+", u"TOP SECRET+"}));
  EXPECT_EQ(Ui()->nSharedWmkCount, 2u);
  EXPECT_EQ(Desc()->FontCheckState1, 0);
  EXPECT_EQ(Desc()->FontCheckState2, 0);
  EXPECT_EQ(automation::ListItems(GetDlgItem(page_window_, 1280)).front(), u"PA");
}

TEST_F(WatermarkDialogTest, CancelLeavesTheSheetsListsAndSettingsAsTheyWere) {
  Bob(true);
  Store(2, 2);
  // The page is opened before the copies are taken, because that is when the sheet's lists are
  // loaded; Edit then uses this same page.
  OpenPage();
  const OEMDEV before = *Dev();
  // The entries' bytes are copied, not just the pointer, so a change made in place would show too.
  // The 2 matches the count given to Store.
  const std::vector<uint8_t> shared(reinterpret_cast<uint8_t*>(Ui()->pSharedWmkList),
                                    reinterpret_cast<uint8_t*>(Ui()->pSharedWmkList) + 2 * sizeof(WmkInfo));
  const std::vector<uint8_t> own(reinterpret_cast<uint8_t*>(Ui()->pPrivateWmkList),
                                 reinterpret_cast<uint8_t*>(Ui()->pPrivateWmkList) + 2 * sizeof(WmkInfo));
  const std::vector<std::u16string> order = SheetOrder();
  Edit({step::Do([&](HWND d) {
          automation::TypeText(GetDlgItem(d, kName), u"Renamed");
          automation::TypeText(GetDlgItem(d, kText), u"Other text");
          Choose(d, 3);
          SendMessageW(d, WM_COMMAND, MAKEWPARAM(kAdd, BN_CLICKED), 0);
          automation::TypeText(GetDlgItem(d, kName), u"New");
          // The answer waits in the queue until Delete asks; the choice before it raises no box,
          // as the name "New" is not taken.
          automation::QueueMessageBoxAnswer(IDYES);
          Choose(d, 1);
          SendMessageW(d, WM_COMMAND, MAKEWPARAM(kDelete, BN_CLICKED), 0);
          automation::Pump();
        }),
        step::Click(IDCANCEL)});
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0);
  EXPECT_EQ(SheetOrder(), order);
  ASSERT_EQ(Ui()->nSharedWmkCount, 2u);
  ASSERT_EQ(Ui()->nPrivateWmkCount, 2u);
  EXPECT_EQ(std::memcmp(shared.data(), Ui()->pSharedWmkList, shared.size()), 0);
  EXPECT_EQ(std::memcmp(own.data(), Ui()->pPrivateWmkList, own.size()), 0);
}

TEST_F(WatermarkDialogTest, AColourOfOnesOwnIsStoredWithItsMarkerByte) {
  Bob(true);
  Store(0, 1);
  // Queued ahead because choosing "Custom..." asks for the colour at once.
  automation::QueueColor(RGB(0x99, 0x66, 0x33));
  std::vector<std::u16string> colours;
  Edit({step::Do([&](HWND d) {
          colours = automation::ComboItems(GetDlgItem(d, kColor));
          EXPECT_TRUE(automation::ChooseComboText(GetDlgItem(d, kColor), u"Custom..."));
          automation::Pump();
        }),
        step::Click(IDOK)});
  EXPECT_EQ(colours.size(), 8u);
  if (!colours.empty()) {
    EXPECT_EQ(colours.back(), u"Custom...");
  }
  ASSERT_EQ(Ui()->nPrivateWmkCount, 1u);
  WmkInfo stored;
  CopyWatermarkAt(Ui()->pPrivateWmkList, 0, &stored);
  const uint32_t storedColor = stored.crColor, working = Dev()->WmkInfo.crColor;
  // A COLORREF keeps red in its lowest byte, so RGB(0x99, 0x66, 0x33) is 0x00336699; the top byte
  // 0xFF is the marker of a custom colour. The sheet's list and the working settings must both
  // carry it.
  EXPECT_EQ(storedColor, 0xFF336699u);
  EXPECT_EQ(working, 0xFF336699u);
}

TEST_F(WatermarkDialogTest, ASizeTheTextDoesNotFitAtIsRefusedAtOK) {
  Bob(true);
  Store(0, 1);
  // The glyph test fails above 200 pixels: at the model's resolutions 300 points do not pass.
  platform::SetGlyphWidthsHeightLimit(200);
  bool open = false, focusOnSize = false;
  Edit({step::Do([&](HWND d) {
          // 300 lies within 7 to 600, so the range check lets it pass and the one box expected is
          // about the fit. Even at 72 dpi, 300 points are 300 pixels, above the limit of 200.
          automation::TypeText(GetDlgItem(d, kSize), u"300");
          SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          open = IsWindow(d) != FALSE;
          focusOnSize = GetFocus() == GetDlgItem(d, kSize);
        }),
        step::Click(IDCANCEL)});
  EXPECT_TRUE(open);
  EXPECT_TRUE(focusOnSize);
  ASSERT_EQ(automation::MessageBoxes().size(), 1u);
  EXPECT_EQ(automation::MessageBoxes()[0].caption, u"Warning");
  EXPECT_NE(automation::MessageBoxes()[0].text.find(u" dpi "), std::u16string::npos);
  // The limit is not part of the fixture, so it is set back here for the tests that follow.
  platform::SetGlyphWidthsHeightLimit(0);
}

}  // namespace
