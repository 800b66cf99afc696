// The preset selector on the Basics page of a headless sheet with a printer of its own, and the Save, Edit
// and option dialogs it opens: what the selector lists and applies, "Untitled" after a change, the Sharing
// box by rights and counts, duplicate names, restore flags and the stored order, the Edit dialog's read-only
// factory entry, Cancel leaving the stores as they were, an export imported back, and flag 6 of a user.
#include <automation/dialog_scripts.h>
#include <automation/pictures.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "basics_page.h"
#include "company_name.h"
#include "document_page_fixture.h"
#include "easyset_dialogs.h"
#include "easyset_store.h"
#include "modal_dialogs.h"
#include "oemdev_builder.h"
#include "preset_selector.h"
#include "settings_document.h"
#include "sheet_lists.h"

using namespace checktest;

namespace {

namespace fs = std::filesystem;
using automation::step::Click;
using automation::step::End;
using automation::step::SetText;

// The printers are added under this driver name, and UserValue builds its registry path from the
// same constant, so both sides have to use it.
constexpr char16_t kDriver[] = u"TN47-2 PS";

// The steps capture the test's locals by reference. That works because the message that opens a
// dialog returns only after the dialog has closed, so the locals outlive the script.
automation::DialogStep Act(std::function<void(HWND)> f) { return automation::step::Do(std::move(f)); }

// Gives a test its own printer, store database and Basics page. Tests first fill the stores with
// StorePresets, then call OpenBasics, and after that read the preset list through List and the
// settings through Dev. Dialogs are driven by a script queued before the button's WM_COMMAND is
// sent, because that call blocks while the dialog is open.
class PresetDialogTest : public pagestest::DocumentPageTest {
 protected:
  void SetUp() override {
    DocumentPageTest::SetUp();
    Start(enginetest::SampleDescriptionSource());
    // Both assignments belong to the if. The value is copied into a string because the pointer
    // from getenv may become invalid at the setenv below, and hadDb_ tells a variable that was
    // unset from one that was set but empty.
    if (const char* old = std::getenv("TN47_SYSTEM_DB")) hadDb_ = true, oldDb_ = old;
    ::setenv("TN47_SYSTEM_DB", (store_.path() / "system.db").c_str(), 1);
    // The reset follows the change of the variable, so that what is stored from here on belongs to
    // the test's own database and not to one used earlier.
    PlatformStoreReset();
    UsePrinter(u"TN47 Office");
  }
  // Takes things down in reverse: the sheet goes before the printer handle it uses. The store is
  // reset once while the variable still names the test's database and once more after the former
  // value is back, so nothing of this test carries over.
  void TearDown() override {
    if (sheet_) DestroyWindow(sheet_);
    sheet_ = nullptr;
    if (office_) ClosePrinter(office_);
    office_ = nullptr;
    PlatformStoreReset();
    // A variable that did not exist is removed rather than set to an empty string, which getenv
    // would report as present.
    if (hadDb_)
      ::setenv("TN47_SYSTEM_DB", oldDb_.c_str(), 1);
    else
      ::unsetenv("TN47_SYSTEM_DB");
    PlatformStoreReset();
    DocumentPageTest::TearDown();
  }
  // A printer of its own for the sheet (each with its own stores).
  void UsePrinter(const std::u16string& name) {
    // A test may call this several times. The old sheet holds the old printer handle through its
    // document, so it is destroyed before that handle is closed.
    if (sheet_) DestroyWindow(sheet_);
    sheet_ = nullptr;
    if (office_) ClosePrinter(office_);
    printerName_ = name;
    ASSERT_TRUE(PlatformStoreAddPrinter(name.c_str(), kDriver, u"LPT1:"));
    // Shared presets are written to the printer's data through this handle, and Windows allows
    // that only with administrator access.
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    ASSERT_TRUE(OpenPrinterW(name.c_str(), &office_, &admin));
    Doc()->pOemUIPSParam->hPrinter = office_;
  }
  // Presets of a kind stored for the printer: named prefix1, prefix2 ... (with settings of dev).
  void StorePresets(int shared, int privates, const OEMDEV& dev, const std::u16string& comment = u"") {
    // The number runs on across both kinds, so one shared and two private presets are named S1, P2
    // and P3, not S1, P1 and P2.
    EasySetList* list = AllocateEasySetList();
    for (int i = 0; i < shared + privates; ++i) {
      const bool priv = i >= shared;
      const std::u16string name = (priv ? u"P" : u"S") + platform::Utf8ToWide(std::to_string(i + 1));
      EasySetItem* item = CreateEasySetItemFromSheet(name.c_str(), comment.c_str(), nullptr, 0, 0, 0, office_,
                                                     printerName_.c_str(), &dev, nullptr);
      ASSERT_NE(item, nullptr);
      ASSERT_TRUE(AppendEasySet(list, item, priv ? 1 : 0));
    }
    // A store is written only if it gets a preset of its kind. Without private presets there is
    // therefore no per-user order either. The private write receives the whole list, shared items
    // included.
    if (shared) {
      ASSERT_TRUE(WriteSharedEasySets(list, office_));
    }
    if (privates) {
      ASSERT_TRUE(WritePrivateEasySetsAndOrder(list, CompanyName(), printerName_.c_str(), kDriver));
    }
    FreeEasySetList(list);
  }
  // A preset of the settings of dev whose text says bCollate=300, which no OEMDEV can take.
  EasySetItem* RefusedItem(const std::u16string& name, const OEMDEV& dev) {
    // Builds a valid item first and changes a single value in its text, so that the header and all
    // other settings stay plausible and only that value can be the cause of a refusal. Returns
    // null if a step fails, which the callers assert against.
    EasySetItem* good =
        CreateEasySetItemFromSheet(name.c_str(), u"", nullptr, 0, 0, 0, office_, printerName_.c_str(), &dev, nullptr);
    if (!good) return nullptr;
    // The header counts bytes while the parser wants UTF-16 units, hence the division by two.
    SettingsDocument* doc = ParseSettingsDocument(good->text, good->header.textBytes / 2);
    EasySetItem* bad = nullptr;
    DWORD bytes = 0;
    if (doc && SetSettingsValue(doc, u"OEMDEV", u"bCollate", u"300"))
      if (WCHAR* text = SerializeSettingsDocument(doc, &bytes)) {
        bad = CreateEasySetItem(&good->header, text, bytes);
        FreeSettingsText(text);
      }
    // The document and the valid item are released whether or not the change worked. The returned
    // item belongs to the caller, who appends it to a list or frees it.
    if (doc) FreeSettingsDocument(doc);
    FreeEasySetItem(good);
    return bad;
  }
  HWND OpenBasics() { return OpenPage(100, Prc_DocPaper1Proc); }
  // Fetches the list from the sheet's state at each call, so a check made after a Save or Edit
  // dialog sees the list as it is then. Item pointers kept from before such a dialog should not be
  // relied on.
  EasySetList* List() { return GetSheetUiState(&page_)->pEasySetList; }
  // CB_GETLBTEXT is given no buffer size, so an entry may have at most 63 characters plus the
  // terminator. Longer preset names in a test need a larger buffer here.
  std::vector<std::u16string> ComboTexts(HWND combo) {
    std::vector<std::u16string> out;
    const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      WCHAR text[64] = {};
      SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      out.emplace_back(reinterpret_cast<const char16_t*>(text));
    }
    return out;
  }
  std::u16string Selected(HWND combo) {
    WCHAR text[64] = {};
    GetWindowTextW(combo, text, 64);
    return reinterpret_cast<const char16_t*>(text);
  }
  // A user who may not administer the printer.
  void BecomeUser() {
    // UsePrinter has already opened the handle with administrator access by now, so the limits the
    // tests expect come from the current user and not from the handle.
    ASSERT_TRUE(PlatformStoreAddUser(u"carol", nullptr, FALSE));
    ASSERT_TRUE(PlatformStoreSetProcessUser(u"carol"));
  }
  std::u16string UserValue(const std::u16string& value) {
    const std::u16string key = u"Software\\" + std::u16string(CompanyName()) + u"\\" + kDriver + u"\\" + printerName_;
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return u"<no key>";
    WCHAR text[128] = {};
    DWORD size = sizeof text, type = 0;
    const LONG rc = RegQueryValueExW(h, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u"<none>";
  }
  static fs::path Pictures() { return tn47test::DriverDir().parent_path() / "pictures" / "presets"; }

  tn47test::TempDir store_;
  std::string oldDb_;
  bool hadDb_ = false;
  // Opened by UsePrinter and closed by the next UsePrinter or by TearDown. The document only
  // borrows it.
  HANDLE office_ = nullptr;
  std::u16string printerName_;
};

// Takes the selector through a chosen preset, a changed sheet and the choice of "Untitled". The
// duplex value 2 marks the settings of P1, and nEasySetState shows how the sheet classifies its
// own settings at each stage.
TEST_F(PresetDialogTest, TheSelectorAppliesPresetsAndAChangeShowsUntitledLast) {
  OEMDEV duplex = DefaultOEMDEV();
  duplex.nDuplex = 2;
  StorePresets(0, 2, duplex, u"Both sides");
  HWND page = OpenBasics();
  HWND combo = Item(page, kEasySetCombo);
  ASSERT_NE(List(), nullptr);
  const auto texts = ComboTexts(combo);
  // The user's stored order names only the private presets; the factory item follows them.
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], u"P1");
  EXPECT_EQ(texts[1], u"P2");
  EXPECT_EQ(texts[2], u"Default");

  ASSERT_TRUE(automation::ChooseComboText(combo, u"P1"));
  automation::Pump();
  EXPECT_EQ(Dev()->nDuplex, 2);
  EXPECT_EQ(Dev()->nEasySetState, kEasySetStatePrivate);
  EXPECT_EQ(Selected(combo), u"P1");
  // Right after a preset is chosen there is nothing new to save, so only Edit is offered. The
  // check after the change expects Save to be enabled.
  EXPECT_FALSE(IsWindowEnabled(Item(page, kEasySetSaveButton)));
  EXPECT_TRUE(IsWindowEnabled(Item(page, kEasySetEditButton)));

  // A change anywhere: "Untitled" ends the list and Save is offered.
  MarkEasySetModified(page, Dev());
  const auto after = ComboTexts(combo);
  EXPECT_EQ(after.back(), u"Untitled");
  // The list may already have ended with "Untitled" when the page opened. Three entries P1, P2 and
  // Default become four, but a list that had the entry before keeps its length, since it must not
  // appear twice.
  EXPECT_EQ(after.size(), texts.size() + (texts.back() == u"Untitled" ? 0 : 1));
  EXPECT_EQ(Selected(combo), u"Untitled");
  EXPECT_EQ(Dev()->nEasySetState, kEasySetStateModified);
  EXPECT_TRUE(IsWindowEnabled(Item(page, kEasySetSaveButton)));

  // Choosing "Untitled" applies nothing.
  Dev()->nCopies = 7;
  // The seven copies set above are in neither stored preset. Without them the sheet would still
  // hold the settings of P1, and applying P1 again would be harder to tell from applying nothing.
  const OEMDEV before = *Dev();
  ASSERT_TRUE(automation::ChooseComboText(combo, u"Untitled"));
  automation::Pump();
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof before), 0);
  // "Untitled" stands for no stored item, so the list has no current one.
  EXPECT_EQ(List()->current, nullptr);
}

// The dropped preset list shows the comment of the entry under the selection in a tracking tooltip, moved
// by a 100 ms timer; closing the list takes it away.
TEST_F(PresetDialogTest, TheDroppedListShowsTheSelectedPresetsComment) {
  // Both presets carry the same comment and the factory item has none, so the tooltip has to
  // disappear and come back as the selection moves between them.
  StorePresets(0, 2, DefaultOEMDEV(), u"Both sides, stapled");
  HWND page = OpenBasics();
  HWND combo = Item(page, kEasySetCombo);
  ASSERT_TRUE(automation::ChooseComboText(combo, u"P2"));
  automation::Pump();
  // The tracking tooltip of the page, with its current tool's text; empty when none tracks.
  auto shownComment = [&]() -> std::u16string {
    // A null parent makes FindWindowExW search the top-level windows, and passing the last hit
    // continues behind it. Tooltips without a current tool answer zero and are skipped.
    for (HWND w = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); w;
         w = FindWindowExW(nullptr, w, TOOLTIPS_CLASSW, nullptr)) {
      TOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      if (!SendMessageW(w, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) continue;
      WCHAR text[128] = {};
      // The message before has filled in the window and id that identify the tool, which
      // TTM_GETTEXTW needs to find its text. Only the buffer has to be added, with its size of 128
      // characters as the first parameter.
      tool.lpszText = text;
      SendMessageW(w, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
      return reinterpret_cast<const char16_t*>(text);
    }
    return {};
  };
  EXPECT_EQ(shownComment(), u"");
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_EQ(shownComment(), u"");  // nothing before the timer's first tick
  // With a 100 ms timer, 150 ms passes the first tick and stops short of the second at 200. The
  // later steps to 300 and 450 pass at least one tick as well.
  automation::AdvanceTime(150);
  EXPECT_EQ(shownComment(), u"Both sides, stapled");
  // The factory item has no comment: moving onto it hides the tooltip.
  const int factory = static_cast<int>(
      SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Default")));
  // If the entry were not found, the index of -1 would clear the selection, and the tooltip could
  // vanish for that reason instead of the missing comment.
  ASSERT_GE(factory, 0);
  // CB_SETCURSEL sends the page no selection notice, so it is left to the timer to discover the
  // new entry.
  SendMessageW(combo, CB_SETCURSEL, factory, 0);
  automation::AdvanceTime(150);
  EXPECT_EQ(shownComment(), u"");
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  automation::AdvanceTime(150);
  EXPECT_EQ(shownComment(), u"Both sides, stapled");
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_EQ(shownComment(), u"");
}

// The box is locked when only one kind is possible. With 29 shared presets the factory item makes
// 30, so a new one can only be private: unchecked and disabled. With 20 private ones it can only
// be shared: checked and disabled. With three of each the choice is free, and a user may only
// store private presets.
TEST_F(PresetDialogTest, TheSharingBoxFollowsTheRightsAndTheCounts) {
  struct Case {
    const char* what;
    int shared, privates;
    bool user;
    UINT checked;
    bool enabled;
  };
  // The user's case stands last because the loop never switches back to an administrator. A case
  // added behind it would run with the user's rights.
  const Case cases[] = {
      {"administrator, 30 shared with the factory item", 29, 0, false, BST_UNCHECKED, false},
      {"administrator, 20 private", 3, 20, false, BST_CHECKED, false},
      {"administrator, room for both", 3, 3, false, BST_CHECKED, true},
      {"user", 0, 1, true, BST_UNCHECKED, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new printer for each case starts with empty stores, so the counts of one case do not add
    // to those of the next.
    UsePrinter(u"Printer " + platform::Utf8ToWide(std::to_string(++n)));
    StorePresets(c.shared, c.privates, DefaultOEMDEV());
    if (c.user) BecomeUser();
    HWND page = OpenBasics();
    MarkEasySetModified(page, Dev());
    // 99 is no button state, so a script that never ran fails the comparison instead of passing by
    // chance.
    UINT checked = 99;
    bool enabled = true;
    automation::ScriptDialog(kSaveEasySetTemplate2, {Act([&](HWND d) {
                                                       checked = IsDlgButtonChecked(d, 1904);
                                                       enabled = IsWindowEnabled(GetDlgItem(d, 1904));
                                                     }),
                                                     End(IDCANCEL)});
    SendMessageW(page, WM_COMMAND, kEasySetSaveButton, 0);
    // Discards steps that were not used, so that they cannot answer a dialog opened later.
    automation::ClearDialogScripts();
    EXPECT_EQ(checked, c.checked) << c.what;
    EXPECT_EQ(enabled, c.enabled) << c.what;
  }
}

TEST_F(PresetDialogTest, SaveRefusesDuplicatesOfItsKindAndStoresTheOrderAndTheBoxes) {
  HWND page = OpenBasics();
  MarkEasySetModified(page, Dev());
  // Runs one Save dialog and returns true if it raised no message box. The extra steps run after
  // the name is typed and before OK.
  auto save = [&](const std::u16string& name, bool shared, std::vector<automation::DialogStep> more = {}) {
    std::vector<automation::DialogStep> steps{
        Act([shared](HWND d) { CheckDlgButton(d, 1904, shared ? BST_CHECKED : BST_UNCHECKED); }), SetText(1901, name)};
    for (auto& s : more) steps.push_back(s);
    steps.push_back(Click(IDOK));
    // An accepted OK has already closed the dialog and this step is left over for
    // ClearDialogScripts. After a refusal it closes the dialog, which would otherwise wait for
    // input.
    steps.push_back(End(IDCANCEL));  // still open: refused
    automation::ScriptDialog(kSaveEasySetTemplate2, steps);
    const size_t boxes = automation::MessageBoxes().size();
    SendMessageW(page, WM_COMMAND, kEasySetSaveButton, 0);
    automation::ClearDialogScripts();
    // A successful save leaves the sheet on the stored preset. The next call needs a changed sheet
    // again.
    MarkEasySetModified(page, Dev());
    return automation::MessageBoxes().size() == boxes;
  };
  EXPECT_FALSE(save(u"Default", true));
  ASSERT_FALSE(automation::MessageBoxes().empty());
  EXPECT_NE(automation::MessageBoxes().back().text.find(u"\"Default\""), std::u16string::npos);
  // The factory item counts as shared, so its name is refused for a shared preset but free for a
  // private one. Names are compared with case within a kind: "mine" and "Mine" can both be stored,
  // and only the second "Mine" below is refused.
  EXPECT_TRUE(save(u"Default", false));
  EXPECT_TRUE(save(u"mine", false));
  // Restore boxes: Document size, watermarks and (administrator) the shared watermarks.
  EXPECT_TRUE(save(u"Mine", false, {Act([](HWND d) {
                     CheckDlgButton(d, 1920, BST_CHECKED);
                     CheckDlgButton(d, 1925, BST_CHECKED);
                     // CheckDlgButton changes the box without telling the dialog, so the click on
                     // 1925 is reported by hand before 1926 is ticked.
                     SendMessageW(d, WM_COMMAND, 1925, 0);
                     CheckDlgButton(d, 1926, BST_CHECKED);
                   })}));
  EXPECT_FALSE(save(u"Mine", false));
  // New presets are appended, and the refused second "Mine" added nothing, so the accepted one is
  // still the tail.
  const EasySetItem* mine = List()->tail;
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(std::u16string(mine->header.name), u"Mine");
  // The flag index is the box id less 1920: boxes 1920, 1925 and 1926 give flags 0, 5 and 6.
  const uint8_t want[8] = {1, 0, 0, 0, 0, 1, 1, 0};
  EXPECT_EQ(std::memcmp(mine->header.restore, want, 8), 0);
  // The digit before the comma is 0 for a shared and 1 for a private preset, which keeps the two
  // entries named Default apart. The accepted saves follow the factory item in the order they were
  // made, so "Mine" is fourth, after "mine".
  EXPECT_EQ(UserValue(u"EasySetOrder01"), u"0,Default");
  EXPECT_EQ(UserValue(u"EasySetOrder02"), u"1,Default");
  EXPECT_EQ(UserValue(u"EasySetOrder04"), u"1,Mine");

  // Template 167: no restore items, all flags zero.
  Desc()->Dlg_EasySet = 1;
  fs::create_directories(Pictures());
  // The description value set above makes the Save button open the other template, and the script
  // has to be queued for that one.
  automation::ScriptDialog(
      kSaveEasySetTemplate,
      {Act([](HWND d) { automation::SaveWindowPicture(d, Pictures() / "save_preset_167.png"); }),
       Act([](HWND d) { CheckDlgButton(d, 1904, BST_UNCHECKED); }), SetText(1901, u"Plain"), Click(IDOK)});
  SendMessageW(page, WM_COMMAND, kEasySetSaveButton, 0);
  automation::ClearDialogScripts();
  EXPECT_EQ(std::u16string(List()->tail->header.name), u"Plain");
  EXPECT_EQ(std::memcmp(List()->tail->header.restore, kDefaultEasySetRestore, 8), 0);
  EXPECT_TRUE(fs::exists(Pictures() / "save_preset_167.png"));
}

TEST_F(PresetDialogTest, SaveOfAUserStoresPrivatePresetsOnly) {
  BecomeUser();
  HWND page = OpenBasics();
  MarkEasySetModified(page, Dev());
  // The Sharing box is left alone here, so the preset becomes private by the dialog's own choice
  // for a user.
  automation::ScriptDialog(kSaveEasySetTemplate2, {Click(1034), SetText(1901, u"Mine"), Click(IDOK)});
  SendMessageW(page, WM_COMMAND, kEasySetSaveButton, 0);
  automation::ClearDialogScripts();
  ASSERT_NE(List()->tail, nullptr);
  EXPECT_EQ(List()->tail->isPrivate, 1);
  // Select All leaves the shared watermarks to an administrator.
  EXPECT_EQ(List()->tail->header.restore[6], 0);
  // This flag shows that Select All did take effect, so the zero in flag 6 is not just an
  // untouched default.
  EXPECT_EQ(List()->tail->header.restore[5], 1);
}

// Deletes, moves and renames entries in the Edit dialog and then cancels. The sheet's list, the
// stored order and the settings must all come out unchanged.
TEST_F(PresetDialogTest, EditKeepsTheFactoryItemAndCancelLeavesListAndStoresAsTheyWere) {
  StorePresets(1, 2, DefaultOEMDEV());
  HWND page = OpenBasics();
  const std::u16string orderBefore = UserValue(u"EasySetOrder02");
  const int countBefore = CountEasySets(List()).shared + CountEasySets(List()).privates;
  const OEMDEV devBefore = *Dev();
  bool factoryLocked = false, deleteLastSelects = false;
  // Answers the question that Delete asks. It has to be queued beforehand, because the script runs
  // inside the call that opens the dialog.
  automation::QueueMessageBoxAnswer(IDYES);
  automation::ScriptDialog(
      kEditEasySetTemplate,
      {Act([&](HWND d) {
         // The factory item: its fields, Delete and Export are off.
         int factory = -1;
         for (int i = 0; i < SendDlgItemMessageW(d, 1907, LB_GETCOUNT, 0, 0); ++i) {
           // The item data is the address of a pointer to the preset, not the preset itself, so
           // both levels are checked before use.
           const auto* entry =
               reinterpret_cast<EasySetItem* const*>(SendDlgItemMessageW(d, 1907, LB_GETITEMDATA, i, 0));
           if (entry && *entry && (*entry)->header.factory) factory = i;
         }
         SendDlgItemMessageW(d, 1907, LB_SETCURSEL, factory, 0);
         // LB_SETCURSEL does not notify the dialog, so this message makes it take up the new
         // selection and update its fields and buttons.
         SendMessageW(d, WM_USER + 0x300, 0, 0);
         factoryLocked = !IsWindowEnabled(GetDlgItem(d, 1901)) && !IsWindowEnabled(GetDlgItem(d, 1910)) &&
                         !IsWindowEnabled(GetDlgItem(d, 1912));
         // The last entry deleted: the new last one is selected.
         const int last = static_cast<int>(SendDlgItemMessageW(d, 1907, LB_GETCOUNT, 0, 0)) - 1;
         SendDlgItemMessageW(d, 1907, LB_SETCURSEL, last, 0);
         SendMessageW(d, WM_USER + 0x300, 0, 0);
         SendMessageW(d, WM_COMMAND, 1908, 0);  // moved up
         SendDlgItemMessageW(d, 1907, LB_SETCURSEL, last, 0);
         SendMessageW(d, WM_USER + 0x300, 0, 0);
         SendMessageW(d, WM_COMMAND, 1910, 0);
         deleteLastSelects = SendDlgItemMessageW(d, 1907, LB_GETCURSEL, 0, 0) == last - 1;
         SetDlgItemTextW(d, 1901, u"Renamed");
       }),
       Click(IDCANCEL)});
  SendMessageW(page, WM_COMMAND, kEasySetEditButton, 0);
  automation::ClearDialogScripts();
  EXPECT_TRUE(factoryLocked);
  EXPECT_TRUE(deleteLastSelects);
  EXPECT_EQ(CountEasySets(List()).shared + CountEasySets(List()).privates, countBefore);
  EXPECT_EQ(UserValue(u"EasySetOrder02"), orderBefore);
  // The preview's settings are the sheet's again.
  EXPECT_EQ(std::memcmp(&devBefore, Dev(), sizeof devBefore), 0);
}

// An administrator's OK whose shared write fails (at its first write, or after the pending copy) says so and
// keeps the dialog open; the Cancel that follows leaves the per-user values and the printer data as they were.
TEST_F(PresetDialogTest, AnEditWhoseSharedWriteFailsLeavesBothStoresAsTheyWere) {
  // One shared and two private presets give both stores something to lose, since the edit below
  // touches each of them.
  StorePresets(1, 2, DefaultOEMDEV());
  using Values = std::map<std::u16string, std::pair<DWORD, std::vector<BYTE>>>;
  // Collects every value under the printer's user key with its type and raw bytes, so the
  // comparison also notices values that were added or removed.
  auto userValues = [&] {
    Values out;
    const std::u16string key = u"Software\\" + std::u16string(CompanyName()) + u"\\" + kDriver + u"\\" + printerName_;
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
      WCHAR name[256] = {};
      DWORD units = 256, type = 0, bytes = 0;
      // The first call passes no data buffer and only learns the size. It fails after the last
      // value, which ends the loop.
      if (RegEnumValueW(h, i, name, &units, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
      std::vector<BYTE> data(bytes);
      // The call before replaced the buffer size with the length of the name it read, so the size
      // is set again.
      units = 256;
      RegEnumValueW(h, i, name, &units, nullptr, &type, data.data(), &bytes);
      out[reinterpret_cast<const char16_t*>(name)] = {type, data};
    }
    RegCloseKey(h);
    return out;
  };
  auto printerValues = [&] {
    Values out;
    for (DWORD i = 0;; ++i) {
      WCHAR name[256] = {};
      std::vector<BYTE> data(256 * 1024);
      DWORD nameBytes = 0, type = 0, bytes = 0;
      // Unlike the registry call, this one takes the size of the name buffer in bytes. A value
      // above the 256 KB data buffer would end the loop early.
      if (EnumPrinterDataW(office_, i, name, sizeof name, &nameBytes, &type, data.data(),
                           static_cast<DWORD>(data.size()), &bytes) != ERROR_SUCCESS)
        break;
      data.resize(bytes);
      out[reinterpret_cast<const char16_t*>(name)] = {type, data};
    }
    return out;
  };
  const Values userBefore = userValues(), printerBefore = printerValues();
  // Two empty maps would compare equal and prove nothing, so both stores must hold something at
  // the start.
  ASSERT_FALSE(userBefore.empty());
  ASSERT_FALSE(printerBefore.empty());
  HWND page = OpenBasics();
  const int countBefore = CountEasySets(List()).shared + CountEasySets(List()).privates;
  // Every shared write failing; or the pending copy written and the next write failing.
  struct Case {
    unsigned after, count;
  };
  // The first case lets no write through. The second lets one pass, fails the next and allows
  // those after it, so the unchanged printer data at the end shows that the pending copy is gone.
  // Both rounds compare with the same snapshots, so the second also relies on the first having
  // left no trace.
  for (const Case c : {Case{0, 1000}, Case{1, 1}}) {
    SCOPED_TRACE(c.after);
    bool failedOkKeptOpen = false;
    automation::QueueMessageBoxAnswer(IDYES);  // the deletion
    automation::ScriptDialog(
        kEditEasySetTemplate,
        {Act([&](HWND d) {
           // The first entry of a kind (shared or private, never the factory item).
           auto entryOf = [d](bool priv) {
             for (int i = 0; i < SendDlgItemMessageW(d, 1907, LB_GETCOUNT, 0, 0); ++i) {
               const auto* entry =
                   reinterpret_cast<EasySetItem* const*>(SendDlgItemMessageW(d, 1907, LB_GETITEMDATA, i, 0));
               if (entry && *entry && !(*entry)->header.factory && ((*entry)->isPrivate != 0) == priv) return i;
             }
             return -1;
           };
           auto select = [d](int i) {
             SendDlgItemMessageW(d, 1907, LB_SETCURSEL, i, 0);
             SendMessageW(d, WM_USER + 0x300, 0, 0);
           };
           // The edit changes a private and a shared preset together. If the private part were
           // stored before the shared write failed, the comparison of the user's values would show
           // it.
           select(entryOf(true));
           SendMessageW(d, WM_COMMAND, 1910, 0);  // a private preset deleted
           // The index is looked up only now, because the deletion may have shifted the entries.
           select(entryOf(false));
           SetDlgItemTextW(d, 1901, u"Renamed");  // the shared one renamed
           // Failures are switched on for this OK alone, so the Cancel that follows works with a
           // store that accepts writes again.
           PlatformStoreFailPrinterDataWrites(ERROR_DISK_FULL, c.after, c.count);
           // Sent directly and not as a Click step, so that the same step can end the failures and
           // see whether the window still exists.
           SendMessageW(d, WM_COMMAND, IDOK, 0);
           PlatformStoreFailPrinterDataWrites(0, 0, 0);
           failedOkKeptOpen = IsWindow(d) != FALSE;
         }),
         Click(IDCANCEL)});
    const size_t boxes = automation::MessageBoxes().size();
    SendMessageW(page, WM_COMMAND, kEasySetEditButton, 0);
    automation::ClearDialogScripts();
    EXPECT_TRUE(failedOkKeptOpen);
    EXPECT_GT(automation::MessageBoxes().size(), boxes);
    EXPECT_EQ(CountEasySets(List()).shared + CountEasySets(List()).privates, countBefore);
    EXPECT_TRUE(userValues() == userBefore);
    EXPECT_TRUE(printerValues() == printerBefore);
  }
}

TEST_F(PresetDialogTest, AnExportedPresetImportsBackAsAPrivatePlainCopy) {
  OEMDEV dev = DefaultOEMDEV();
  dev.nCopies = 4;
  StorePresets(1, 0, dev, u"Four copies");
  HWND page = OpenBasics();
  const fs::path file = store_.path() / "four.ZEP";
  std::u16string importedName;
  EasySetItem imported{};
  // Two file dialogs come up in turn: this choice answers the export, and the script below answers
  // the import.
  automation::QueueFileChoice(file.u16string());
  // The import's name is typed after the file is chosen (choosing shows the file's own name).
  automation::QueueFileDialogScript(
      {automation::step::ChooseFile(file.u16string()),
       Act([](HWND fd) { SetDlgItemTextW(automation::step::FileDialogChild(fd), 1901, u"Again"); }), Click(IDOK)});
  automation::ScriptDialog(kEditEasySetTemplate,
                           {Act([](HWND d) {
                              // No private preset was stored, so there is no stored order, and the
                              // shared S1 stands at index 1 behind the factory item, which could
                              // not be exported.
                              SendDlgItemMessageW(d, 1907, LB_SETCURSEL, 1, 0);
                              SendMessageW(d, WM_USER + 0x300, 0, 0);
                              SendMessageW(d, WM_COMMAND, 1912, 0);  // export
                              SendMessageW(d, WM_COMMAND, 1911, 0);  // import
                            }),
                            Act([&](HWND d) {
                              const int n = static_cast<int>(SendDlgItemMessageW(d, 1907, LB_GETCOUNT, 0, 0));
                              const auto* entry = reinterpret_cast<EasySetItem* const*>(
                                  SendDlgItemMessageW(d, 1907, LB_GETITEMDATA, n - 1, 0));
                              // This is a plain copy of the structure, taken because the dialog's
                              // item may be gone once it closes. Only its flags are read
                              // afterwards; pointers inside it must not be followed.
                              if (entry && *entry) imported = **entry, importedName = (*entry)->header.name;
                            }),
                            Click(IDOK)});
  SendMessageW(page, WM_COMMAND, kEasySetEditButton, 0);
  automation::ClearDialogScripts();
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(importedName, u"Again");
  // The exported preset was shared. The import becomes private all the same and takes over neither
  // an icon nor restore flags.
  EXPECT_EQ(imported.isPrivate, 1);
  EXPECT_EQ(imported.header.factory, 0);
  EXPECT_EQ(imported.header.hasIcon, 0);
  EXPECT_EQ(std::memcmp(imported.header.restore, kDefaultEasySetRestore, 8), 0);
  ASSERT_NE(List()->tail, nullptr);
  EXPECT_EQ(std::u16string(List()->tail->header.name), u"Again");
}

// A stored preset whose settings cannot be taken (bCollate=300): choosing it applies nothing, says so, and the
// selector shows the former choice again instead of a preset that looks applied.
TEST_F(PresetDialogTest, ARefusedPresetLeavesTheFormerChoiceAndSettings) {
  OEMDEV duplex = DefaultOEMDEV();
  duplex.nDuplex = 2;
  {
    EasySetList* list = AllocateEasySetList();
    EasySetItem* good =
        CreateEasySetItemFromSheet(u"P1", u"", nullptr, 0, 0, 0, office_, printerName_.c_str(), &duplex, nullptr);
    ASSERT_NE(good, nullptr);
    ASSERT_TRUE(AppendEasySet(list, good, 1));
    // The nine copies differ from the settings of P1, so even a partly applied "Broken" would show
    // in the comparison of the settings.
    OEMDEV copies = DefaultOEMDEV();
    copies.nCopies = 9;
    EasySetItem* bad = RefusedItem(u"Broken", copies);
    ASSERT_NE(bad, nullptr);
    ASSERT_TRUE(AppendEasySet(list, bad, 1));
    ASSERT_TRUE(WritePrivateEasySetsAndOrder(list, CompanyName(), printerName_.c_str(), kDriver));
    FreeEasySetList(list);
  }
  HWND page = OpenBasics();
  HWND combo = Item(page, kEasySetCombo);
  ASSERT_TRUE(automation::ChooseComboText(combo, u"P1"));
  automation::Pump();
  ASSERT_EQ(Selected(combo), u"P1");
  const OEMDEV before = *Dev();
  // The pointer is kept so that the check covers the very same item and not just one with the same
  // name.
  const EasySetItem* current = List()->current;
  const size_t shown = automation::MessageBoxes().size();
  ASSERT_TRUE(automation::ChooseComboText(combo, u"Broken"));
  automation::Pump();
  EXPECT_EQ(Selected(combo), u"P1");
  EXPECT_EQ(List()->current, current);
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof before), 0);
  const auto boxes = automation::MessageBoxes();
  // Exactly one new message is allowed: the refusal must be reported, but not twice.
  ASSERT_EQ(boxes.size(), shown + 1);
  EXPECT_NE(boxes.back().text.find(u"\"Broken\""), std::u16string::npos);
  EXPECT_NE(boxes.back().text.find(u"not applied"), std::u16string::npos);
}

// The Edit dialog refuses to import a preset file whose settings cannot be taken: no entry, nothing previewed,
// the import's failure message.
TEST_F(PresetDialogTest, TheEditDialogRefusesAPresetFileWhoseSettingsCannotBeTaken) {
  StorePresets(0, 1, DefaultOEMDEV());
  HWND page = OpenBasics();
  const fs::path file = store_.path() / "broken.ZEP";
  {
    EasySetItem* bad = RefusedItem(u"Broken", DefaultOEMDEV());
    ASSERT_NE(bad, nullptr);
    // The text is well formed and parses without trouble. Only the value in it is impossible, so
    // the refusal has to come from the import's check of the settings and not from reading the
    // file.
    SettingsDocument* doc = ParseSettingsDocument(bad->text, bad->header.textBytes / 2);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(WriteSettingsFile(doc, reinterpret_cast<LPCWSTR>(file.u16string().c_str())));
    FreeSettingsDocument(doc);
    FreeEasySetItem(bad);
  }
  // Had the script never run, both counts would still be -1 and equal. The check that the first is
  // above zero rules that out.
  int before = -1, after = -1;
  automation::QueueFileChoice(file.u16string());
  automation::ScriptDialog(kEditEasySetTemplate,
                           {Act([&](HWND d) {
                              before = static_cast<int>(SendDlgItemMessageW(d, 1907, LB_GETCOUNT, 0, 0));
                              SendMessageW(d, WM_COMMAND, 1911, 0);  // import
                              after = static_cast<int>(SendDlgItemMessageW(d, 1907, LB_GETCOUNT, 0, 0));
                            }),
                            Click(IDCANCEL)});
  const size_t shown = automation::MessageBoxes().size();
  SendMessageW(page, WM_COMMAND, kEasySetEditButton, 0);
  automation::ClearDialogScripts();
  EXPECT_GT(before, 0);
  EXPECT_EQ(after, before);
  const auto boxes = automation::MessageBoxes();
  ASSERT_GT(boxes.size(), shown);
  EXPECT_EQ(boxes.back().text, u"The preset could not be imported.");
}

// The Edit dialog hides its setting-list pane at the start and shows it with the toggle: in both states every
// shown control lies inside the window, OK, Cancel and Help below every other control.
TEST_F(PresetDialogTest, TheEditDialogKeepsEveryControlInsideWithThePaneHiddenOrShown) {
  StorePresets(0, 1, DefaultOEMDEV());
  HWND page = OpenBasics();
  // Faults are collected as text so that one run examines all three states.
  std::vector<std::string> faults;
  auto check = [&](HWND d, const char* state) {
    RECT client{};
    GetClientRect(d, &client);
    LONG lowest = 0;
    for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      // Controls of the hidden pane may lie outside the smaller window, so only visible ones
      // count.
      if (!IsWindowVisible(c)) continue;
      RECT r{};
      GetWindowRect(c, &r);
      // Converts from screen to client coordinates of the dialog. The rectangle is passed as its
      // two corner points.
      MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&r), 2);
      const int id = GetDlgCtrlID(c);
      if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom)
        faults.push_back(std::string(state) + ": control " + std::to_string(id) + " outside");
      // OK, Cancel and Help (id 9) form the bottom row, so they do not count towards the lowest
      // edge. If the lowest other control ends at 300, the top of OK must be at 300 or below.
      if (id != IDOK && id != IDCANCEL && id != 9 && r.bottom > lowest) lowest = r.bottom;
    }
    RECT ok{};
    GetWindowRect(GetDlgItem(d, IDOK), &ok);
    MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&ok), 2);
    if (ok.top < lowest) faults.push_back(std::string(state) + ": OK above another control");
  };
  automation::ScriptDialog(kEditEasySetTemplate,
                           {Act([&](HWND d) {
                              check(d, "hidden");
                              automation::SaveWindowPicture(d, Pictures() / "edit_pane_hidden.png");
                              // The first click on the toggle shows the pane and the second hides
                              // it. The third check proves that the window and its bottom row
                              // return to a valid layout.
                              SendMessageW(d, WM_COMMAND, 1914, 0);
                              EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 1915)));
                              check(d, "shown");
                              automation::SaveWindowPicture(d, Pictures() / "edit_pane_shown.png");
                              SendMessageW(d, WM_COMMAND, 1914, 0);
                              EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 1915)));
                              check(d, "hidden again");
                            }),
                            Click(IDCANCEL)});
  SendMessageW(page, WM_COMMAND, kEasySetEditButton, 0);
  automation::ClearDialogScripts();
  // The message is evaluated only when the check fails, so front is not called on an empty vector.
  EXPECT_TRUE(faults.empty()) << faults.front();
}

TEST_F(PresetDialogTest, AUserCannotChangeTheSharedWatermarkFlag) {
  BecomeUser();
  // Flag 6 starts set and the others clear. Select All then raises flags 0 to 5, while flag 6 must
  // keep its stored value.
  uint8_t flags[8] = {0, 0, 0, 0, 0, 0, 1, 0};
  EasySetOptionParam param{&page_, flags};
  bool boxClear = false;
  automation::ScriptDialog(
      kEasySetOptionTemplate,
      {Click(1034), Act([&](HWND d) { boxClear = IsDlgButtonChecked(d, 1926) == BST_UNCHECKED; }), Click(IDOK)});
  // Opens the option dialog directly, without the Save or Edit dialog around it. On OK the flags
  // come back in the array that param refers to.
  ASSERT_EQ(
      MyDialogBox(resources_, nullptr, kEasySetOptionTemplate, EasySetOptionDlgProc, reinterpret_cast<LPARAM>(&param)),
      IDOK);
  automation::ClearDialogScripts();
  // The user sees the box for flag 6 clear although the flag is set. OK must therefore not copy
  // the box into the flag, or the user would erase what an administrator chose.
  EXPECT_TRUE(boxClear);
  const uint8_t want[8] = {1, 1, 1, 1, 1, 1, 1, 0};
  EXPECT_EQ(std::memcmp(flags, want, 8), 0);
}

}  // namespace
