// The copy-protect dialogs as the Stamp/Composition page opens them: the Copy Security dialog with its
// password, the tabbed Copy Protect dialog with its two pages, the colour adjustment dialogs, and the
// driver-mode and simple dialogs, on the sample model (copy security) and on variants of it.
#include <algorithm>
#include <map>

#include "copy_color_dialogs.h"
#include "copy_protect_drv_dialogs.h"
#include "copy_protect_edit_dialog.h"
#include "copy_protect_fixture.h"
#include "copy_security_dialog.h"
#include "edit_fields.h"
#include "ui_encryption.h"

using namespace copytest;

namespace {

// Plays a user's clicks and typing against the copy-protect dialogs and compares the outcome with
// the settings record, the return code and the message boxes. Run queues the script steps for a
// template number and then opens the dialog modally, so the steps run while it is open. What a
// test wants to know about a window is copied into locals inside a step, because the windows are
// gone once Run returns. A model change through Variant or CopyProtectModel has to come before the
// settings are filled in, since loading the lists puts the defaults back into the record.
class CopyDialogsTest : public CopyProtectTest {
 protected:
  // The tabbed Copy Protect dialog's models: copy protect on, dialog type 1 (or the type given).
  void CopyProtectModel(int dialogType = 1) {
    // The replacement reloads the description and its lists, which also resets the settings, so
    // tests call this before they assign any Dev() field.
    Variant("CopyProtect = TYPE2\n", "CopyProtect = Enable\n");
    // Set on the loaded description after the lists were read, so it affects what is looked up
    // from here on, not the tables already built. A test that needs other lists changes the model
    // text instead.
    Desc()->CopyProtect_DlgType = dialogType;
  }
  // The page window is found through the tab item: its lParam carries the page's handle. If the
  // item can't be read, the zeroed structure gives back a null handle.
  static HWND PageOf(HWND dialog, int index) {
    TCITEMW item{};
    item.mask = TCIF_PARAM;
    // The presence of control 3177 tells the two tabbed dialogs apart. In dialog 215 index 1 reads
    // item 1 of tab 3177; in dialog 2124 that control is absent, so the same index reads item 1 of
    // tab 2125.
    SendDlgItemMessageW(dialog, index < 2 && GetDlgItem(dialog, 3177) ? 3177 : 2125, TCM_GETITEMW, index,
                        reinterpret_cast<LPARAM>(&item));
    return reinterpret_cast<HWND>(item.lParam);
  }
  static void SelectTab(HWND dialog, int tabId, int index) { automation::SelectTab(GetDlgItem(dialog, tabId), index); }
  bool Holds(const std::u16string& text, int slot) {
    const std::u16string part = Pool(kMessageStr, slot);
    return !part.empty() && text.find(part) != std::u16string::npos;
  }
};

// ---- Copy Security ----

TEST_F(CopyDialogsTest, PasswordIsStoredEncryptedOnly) {
  // Value 2 is the Password Copy kind of the sample model, the one whose password group is shown.
  Dev()->nCSE_CopyProtectOp = 2;
  ui()->CopyPasswordPromptFlag = 1;
  HWND focus = nullptr, edit = nullptr;
  LONG_PTR style = 0;
  // Focus, style and handle are taken before the typing, in the state the dialog opened in. The
  // handle is kept for a comparison after the run and is not used as a window again.
  EXPECT_EQ(Run(215, CopySecurityDlgProc,
                {step::Do([&](HWND d) {
                   focus = GetFocus();
                   edit = GetDlgItem(d, 3174);
                   style = GetWindowLongPtrW(edit, GWL_STYLE);
                   automation::TypeText(edit, u"abcd");
                 }),
                 step::Click(IDOK)}),
            IDOK);
  EXPECT_EQ(focus, edit) << "opened for the password, the focus is in it";
  EXPECT_TRUE(style & ES_PASSWORD);
  EXPECT_GT(Dev()->nPassCopyPassLen, 0);
  WCHAR text[73];
  // The stored bytes are decrypted again with the stored length, which shows that the encrypted
  // form still holds the typed text.
  DecryptCopyPasswordText(nullptr, Dev()->szPassCopyPass, Dev()->nPassCopyPassLen, text);
  EXPECT_EQ(std::u16string(text), u"abcd");
  const auto* bytes = reinterpret_cast<const char*>(Dev());
  // std::search returns the end of the range when it finds nothing, so equality with the end means
  // absent. The whole settings record is scanned, not just the password field, and the pattern is
  // the four letters without their terminator.
  EXPECT_EQ(std::search(bytes, bytes + sizeof(OEMDEV), "abcd", "abcd" + 4), bytes + sizeof(OEMDEV))
      << "no clear text in the settings";

  // An empty password leaves nothing behind its length 0.
  EXPECT_EQ(Run(215, CopySecurityDlgProc, {step::SetText(3174, u""), step::Click(IDOK)}), IDOK);
  EXPECT_EQ(Dev()->nPassCopyPassLen, 0);
  // Every byte of the area is checked, because a length of 0 alone would still pass with the
  // previous ciphertext left behind it.
  EXPECT_TRUE(
      std::all_of(std::begin(Dev()->szPassCopyPass), std::end(Dev()->szPassCopyPass), [](char c) { return c == 0; }));
}

TEST_F(CopyDialogsTest, PasswordTheAreaCannotHoldIsRefused) {
  // The edit field's own limit is raised from 32 to 72 characters so that it lets a 64-character
  // password through. The refusal then has to come from the check against the storage area.
  Variant(
      "[CSE_Password] editfield\nmin = none\nmax = none\ndefault = 0\nlength = ansi\nminlength = 0\nmaxlength = 32",
      "[CSE_Password] editfield\nmin = none\nmax = none\ndefault = 0\nlength = ansi\nminlength = 0\nmaxlength = 72");
  Dev()->nCSE_CopyProtectOp = 2;
  // A password is stored first, after the model change that resets the settings, so the comparison
  // at the end can show that the refused one did not damage it.
  ASSERT_TRUE(EncryptPasswordToArea(nullptr, "old", Dev()->szPassCopyPass, 73, &Dev()->nPassCopyPassLen));
  const OEMDEV before = *Dev();
  bool stayed = false;
  // 64 characters are one more than the 63 named in the message. The step after OK runs with the
  // dialog still open, which is how the refusal is seen, and Cancel then closes it.
  EXPECT_EQ(Run(215, CopySecurityDlgProc,
                {step::SetText(3174, std::u16string(64, u'p')), step::Click(IDOK),
                 step::Do([&](HWND) { stayed = true; }), step::Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_TRUE(stayed);
  const auto boxes = automation::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"63"), std::u16string::npos) << platform::WideToUtf8(boxes[0].text);
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0);
}

TEST_F(CopyDialogsTest, CancelKeepsTheStoredPassword) {
  Dev()->nCSE_CopyProtectOp = 2;
  ASSERT_TRUE(EncryptPasswordToArea(nullptr, "keep", Dev()->szPassCopyPass, 73, &Dev()->nPassCopyPassLen));
  const OEMDEV before = *Dev();
  std::u16string shown;
  // The text is read before it is overwritten, so it is the stored password as the dialog shows
  // it. The new text gives Cancel something to discard.
  EXPECT_EQ(
      Run(215, CopySecurityDlgProc,
          {step::Do([&](HWND d) { shown = TextOf(d, 3174); }), step::SetText(3174, u"other"), step::Click(IDCANCEL)}),
      IDCANCEL);
  EXPECT_EQ(shown, u"keep");
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0);
}

TEST_F(CopyDialogsTest, KindsWithoutPasswordCopyHideThePasswordGroup) {
  // Replacing the option by nothing takes the kind with value 2 out of the model, so no kind in
  // the list needs a password.
  Variant("option CP_PasswordCopy\n  name = \"Password Copy\"\n  value = 2\n", "");
  // The flag starts at the opposite of the expected value, so a step that never ran would fail the
  // test. The other tests here set up their flags in the same way.
  bool visible = true;
  Run(215, CopySecurityDlgProc,
      {step::Do([&](HWND d) { visible = IsWindowVisible(GetDlgItem(d, 3174)); }), step::Click(IDCANCEL)});
  EXPECT_FALSE(visible);
}

TEST_F(CopyDialogsTest, RepeatableStampLocksPatternEffectAndContrast) {
  // The sample has no such kind, so one with value 4 is inserted in front of the CP_CopyProtect
  // option.
  Variant("option CP_CopyProtect\n",
          "option CP_RepeatableStamp\n  name = \"Repeatable Stamp\"\n  value = 4\noption CP_CopyProtect\n");
  Dev()->nCSE_CopyProtectOp = 1;
  bool patternBefore = false, patternAfter = true, effectAfter = true, contrast = true;
  // The script for dialog 216 is queued before the outer dialog opens. The click on 3201 below
  // opens 216 modally inside a running step, and that step can't go on until the inner script has
  // cancelled it.
  automation::ScriptDialog(216, {step::Do([&](HWND d) { contrast = Enabled(d, 3224); }), step::Click(IDCANCEL)});
  EXPECT_EQ(Run(215, CopySecurityDlgProc,
                {step::Do([&](HWND d) {
                   SelectTab(d, 3177, 1);
                   HWND detail = PageOf(d, 1);
                   // Read under kind 1 as the reference: without it, a pattern control that was
                   // disabled from the start would look like a working lock.
                   patternBefore = Enabled(detail, 3207);
                   // The kind is chosen on the main dialog while the controls it locks are on the
                   // detail page, so the change has to reach the page at once, before any OK.
                   automation::ChooseComboText(GetDlgItem(d, 3175), u"Repeatable Stamp");
                   patternAfter = Enabled(detail, 3207);
                   effectAfter = Enabled(detail, 3210);
                   automation::Click(GetDlgItem(detail, 3201));
                 }),
                 step::Click(IDOK)}),
            IDOK);
  EXPECT_TRUE(patternBefore);
  EXPECT_FALSE(patternAfter);
  EXPECT_FALSE(effectAfter);
  EXPECT_FALSE(contrast);
  // The stored number is the value of the inserted option, not its position in the list.
  EXPECT_EQ(Dev()->nCSE_CopyProtectOp, 4);
}

TEST_F(CopyDialogsTest, DeviceSlotStringStoresItsSlotValue) {
  Dev()->bStamp = 1;
  Dev()->nFixedStamp = 1;
  // Choosing the third device slot stores 103 in nFixedStamp itself. The string combo of the other
  // copy-protect dialogs keeps a slot apart from the fixed string, in nRecordStamp with the stamp
  // type 1.
  EXPECT_EQ(
      Run(215, CopySecurityDlgProc,
          {step::Do([&](HWND d) { automation::ChooseComboText(GetDlgItem(PageOf(d, 0), 3181), u"Device Stamp 3"); }),
           step::Click(IDOK)}),
      IDOK);
  EXPECT_EQ(Dev()->nFixedStamp, 103);
}

// ---- Copy Protect (tabbed) ----

TEST_F(CopyDialogsTest, CancelAfterBothPagesRestoresEveryByte) {
  CopyProtectModel();
  // The start values make both clicks real changes: 2130 turns on a date/time item that is off,
  // and 2148 moves the composition away from method 1.
  Dev()->bStamp = 1, Dev()->bTimeDate = 0, Dev()->bCompositeMethod = 1;
  const OEMDEV before = *Dev();
  // A change is made on both pages before Cancel, so the restore has to cover the page that is no
  // longer in front as well as the current one.
  EXPECT_EQ(Run(2124, CopyProtectEditDlgProc,
                {step::Do([&](HWND d) {
                   automation::Click(GetDlgItem(PageOf(d, 0), 2130));
                   SelectTab(d, 2125, 1);
                   automation::Click(GetDlgItem(PageOf(d, 1), 2148));
                 }),
                 step::Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0);
}

TEST_F(CopyDialogsTest, PrintItemsOpeningAndLeavingRules) {
  CopyProtectModel();
  // With all five items off, the page opens in the state it does not accept, and the opening rule
  // has to choose an item itself.
  Dev()->bStamp = Dev()->bTimeDate = Dev()->bSerialNo = Dev()->bDistributionNumber = Dev()->bJobNumber = 0;
  // String 5 is stored but 1 is expected afterwards, so the opening rule resets the string along
  // with turning the item on.
  Dev()->nFixedStamp = 5;
  // With bDigit 0 the number is shown with leading zeros to eight places: 12 becomes 00000012.
  Dev()->dwStartNumber = 12, Dev()->bDigit = 0;
  bool stringOn = false, stringAgain = false, stayed = false;
  std::u16string number;
  // The first OK is refused with a warning and the string item is checked again, so the second OK
  // finds one item on and closes the dialog.
  EXPECT_EQ(Run(2124, CopyProtectEditDlgProc,
                {step::Do([&](HWND d) {
                   HWND items = PageOf(d, 0);
                   stringOn = Checked(items, 2128);
                   number = TextOf(items, 2137);
                   // Date/time is cleared before the string, so two boxes have been cleared and
                   // the order matters: the refusal must bring back the later one.
                   automation::Click(GetDlgItem(items, 2130));  // date/time on, then off again
                   automation::Click(GetDlgItem(items, 2130));
                   automation::Click(GetDlgItem(items, 2128));  // the string off: nothing is left
                 }),
                 step::Click(IDOK), step::Do([&](HWND d) {
                   stayed = true;
                   stringAgain = Checked(PageOf(d, 0), 2128);
                 }),
                 step::Click(IDOK)}),
            IDOK);
  EXPECT_TRUE(stringOn) << "no item at opening turns the string on";
  EXPECT_EQ(Dev()->nFixedStamp, 1);
  EXPECT_EQ(number, u"00000012");
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(stringAgain) << "the box cleared last is checked again";
  const auto boxes = automation::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, Pool(kMessageStr, 7));
  EXPECT_EQ(boxes[0].text, Pool(kMessageStr, 260));
  EXPECT_EQ(Dev()->bStamp, 1);
}

TEST_F(CopyDialogsTest, OkOnTheSecondPageLeavesTheFirstAlone) {
  CopyProtectModel();
  // The first page needs an item on, or moving to the second tab could bring up its warning and
  // spoil the count.
  Dev()->bStamp = 1;
  int boxesBefore = -1;
  EXPECT_EQ(Run(2124, CopyProtectEditDlgProc,
                {step::Do([&](HWND d) {
                   SelectTab(d, 2125, 1);
                   // A first page with nothing on would warn if it were asked again.
                   Dev()->bStamp = 0;
                   // The count is taken after the tab change and before OK, so a warning from
                   // leaving the first page could be told from one raised by OK. Its start value
                   // -1 marks a step that never ran.
                   boxesBefore = static_cast<int>(automation::MessageBoxes().size());
                 }),
                 step::Click(IDOK)}),
            IDOK);
  EXPECT_EQ(boxesBefore, 0);
  EXPECT_TRUE(automation::MessageBoxes().empty());
}

TEST_F(CopyDialogsTest, DialogTypeTwoUsesTheShortLayout) {
  CopyProtectModel(2);
  bool shareShown = true, jobShown = true, markShown = true;
  HWND shortPage = nullptr;
  Run(2124, CopyProtectEditDlgProc,
      {step::Do([&](HWND d) {
         HWND items = PageOf(d, 0);
         shareShown = IsWindowVisible(GetDlgItem(items, 2135));
         jobShown = IsWindowVisible(GetDlgItem(items, 2139));
         markShown = IsWindowVisible(GetDlgItem(items, 2230));
         // The handle is used after the run just to see that a second page existed; by then the
         // window itself is destroyed.
         shortPage = PageOf(d, 1);
       }),
       step::Click(IDCANCEL)});
  EXPECT_FALSE(shareShown);
  EXPECT_FALSE(jobShown);
  EXPECT_FALSE(markShown);
  ASSERT_NE(shortPage, nullptr);
  const DialogTextTable* t = FindDialogTextTable("Dlg_CopyProtectEdit");
  bool back = false;
  // The rows end at the table's count or at the first empty keyword, whichever comes first. The
  // table is shared and outlives the dialog, so a control number left changed by the short layout
  // would carry over into the next dialog opened.
  for (size_t r = 0; r < t->count && t->rows[r].szKeyword[0]; ++r)
    if (std::strcmp(t->rows[r].szKeyword, "CPE_CompositeMethod") == 0) back = t->rows[r].nCtrlId[0] == 2145;
  EXPECT_TRUE(back) << "row 2145 is back after the dialog";
}

TEST_F(CopyDialogsTest, CompositionEnablesOneGroup) {
  CopyProtectModel();
  // Method 1 enables the pattern control 2151 and disables the stamp control 2161. The click on
  // 2148 reverses the pair, and OK stores 0.
  Dev()->bCompositeMethod = 1;
  bool patternBefore = false, stampBefore = true, patternAfter = true, stampAfter = false;
  Run(2124, CopyProtectEditDlgProc,
      {step::Do([&](HWND d) {
         SelectTab(d, 2125, 1);
         HWND page = PageOf(d, 1);
         // Both groups are read before and after the click, so the test notices a group that is
         // enabled too early as well as one that stays enabled.
         patternBefore = Enabled(page, 2151), stampBefore = Enabled(page, 2161);
         automation::Click(GetDlgItem(page, 2148));
         patternAfter = Enabled(page, 2151), stampAfter = Enabled(page, 2161);
       }),
       step::Click(IDOK)});
  EXPECT_TRUE(patternBefore);
  EXPECT_FALSE(stampBefore);
  EXPECT_FALSE(patternAfter);
  EXPECT_TRUE(stampAfter);
  EXPECT_EQ(Dev()->bCompositeMethod, 0);
}

// Without its pages the tabbed dialog ends at once: the opener sees no IDOK and the settings stay.
TEST_F(CopyDialogsTest, APageThatCannotBeCreatedEndsTheDialogWithoutOk) {
  CopyProtectModel();
  Dev()->bStamp = 1;
  const OEMDEV before = *Dev();
  // The dialog's own template comes from the dialog library, its pages from a library that holds no dialogs.
  const std::u16string path = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELR.DLL").string());
  HMODULE noPages = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(noPages, nullptr);
  SetDialogResourceModule(noPages);
  bool shown = false;
  // Run still passes the fixture's own module, so the outer template is found and just the page
  // creation fails. The queued steps are there to show that they are not reached.
  const INT_PTR result = Run(2124, CopyProtectEditDlgProc, {step::Do([&](HWND) { shown = true; }), step::Click(IDOK)});
  // The fixture's module is put back before the library is freed, so the dialog code is not left
  // holding a handle to an unloaded module.
  SetDialogResourceModule(resources_);
  FreeLibrary(noPages);
  EXPECT_NE(result, IDOK);
  EXPECT_FALSE(shown);
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0);
}

// In driver mode the composition page's colour rows magenta (6) and cyan (7) carry the warning mark while
// the document prints in grayscale; black never does, and in colour no row does.
TEST_F(CopyDialogsTest, DriverModeMarksMagentaAndCyanForGrayscaleDocuments) {
  CopyProtectModel();
  Desc()->CopyProtect = kCopyProtectDriver;
  // The pictures of the colour pass outlive the loop body, as the grayscale pass is compared with
  // them.
  std::map<int32_t, std::string> colourPictures;
  // Mode 0 has to run first, because it supplies the reference pictures for mode 1.
  for (const int16_t colorMode : {0, 1}) {
    SCOPED_TRACE(colorMode);
    Dev()->nColorMode = colorMode;
    std::map<int32_t, int32_t> marks;
    std::map<int32_t, std::string> pictures;
    Run(2124, CopyProtectEditDlgProc,
        {step::Do([&](HWND d) {
           SelectTab(d, 2125, 1);
           HWND page = PageOf(d, 1);
           HWND combo = GetDlgItem(page, 2157);
           for (int i = 0, n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); i < n; ++i) {
             DRAWITEMSTRUCT item{};
             item.CtlID = 2157;
             item.hwndItem = combo;
             item.itemID = static_cast<UINT>(i);
             // The item data of a row is a pointer to its option record, which gives both the
             // value to file the picture under and the mark.
             item.itemData = static_cast<ULONG_PTR>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
             const auto* row = reinterpret_cast<const OptionItem*>(item.itemData);
             ASSERT_NE(row, nullptr);
             // The draw message goes to the page, the combo's parent, so the picture comes from
             // the page's own handler. DrawnItem supplies the memory context and the rectangle.
             pictures[row->nValue] = DrawnItem(item, [&](const DRAWITEMSTRUCT* drawn) {
               SendMessageW(page, WM_DRAWITEM, 2157, reinterpret_cast<LPARAM>(drawn));
             });
             marks[row->nValue] = row->nDisabledMark;
           }
         }),
         step::Click(IDCANCEL)});
    ASSERT_EQ(marks.size(), 3u);
    for (const auto& [value, mark] : marks) {
      // Value 6 is expected unmarked in mode 0 and marked in mode 1, where its picture must also
      // differ from the first pass. For a row that is not warned the two pictures must be
      // identical.
      const bool warned = colorMode == 1 && (value == 6 || value == 7);
      EXPECT_EQ(mark != 0, warned) << "value " << value;
      if (colorMode == 0)
        colourPictures[value] = pictures[value];
      else
        EXPECT_EQ(pictures[value] != colourPictures[value], warned) << "value " << value << ": the icon is drawn";
    }
  }
}

// The effect row (3209, 3210) of the Copy Security detail page follows the rules' lock of its feature row.
TEST_F(CopyDialogsTest, ALockedEffectRowIsDisabledOnTheDetailPage) {
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    // The rule is added in the second pass, so the first pass shows the row enabled without it.
    // The expression 0 under the A4 condition makes the lock take hold on the default sheet.
    if (locked) Rules("rule change\n  target CSE_CP_Effect\n  if PaperSize = A4\n  expr 0 end\n  action lock\n");
    Dev()->nCSE_CopyProtectOp = 1;
    std::map<int, bool> enabled;
    Run(215, CopySecurityDlgProc,
        {step::Do([&](HWND d) {
           SelectTab(d, 3177, 1);
           HWND detail = PageOf(d, 1);
           // 3206 and 3207 are read along with the effect row to show that the lock disables its
           // own row and leaves the neighbouring one alone.
           for (int id : {3206, 3207, 3209, 3210}) enabled[id] = Enabled(detail, id);
         }),
         step::Click(IDCANCEL)});
    EXPECT_TRUE(enabled[3206]);
    EXPECT_TRUE(enabled[3207]);
    EXPECT_EQ(enabled[3209], !locked);
    EXPECT_EQ(enabled[3210], !locked);
  }
}

TEST_F(CopyDialogsTest, AnotherPrintersStampNamesAreGoneAtOpening) {
  CopyProtectModel();
  DevStampList printerA{};
  printerA.count = 1;
  printerA.entries[0] = {1, 1, "Printer A stamp"};
  // The merge writes into the shared string table, which leaves it as a dialog opened for another
  // printer would.
  MergeDeviceStampNames(&printerA, CopyProtectStringTable(), PristineCopyProtectStrings());
  CopyProtectStringTable()[0].nDisabledMark = 1;  // a constraint mark survives the restore
  std::vector<std::u16string> items;
  // The list is read inside the open dialog, after its opening code has had the chance to put the
  // pristine names back.
  Run(2124, CopyProtectEditDlgProc,
      {step::Do([&](HWND d) { items = automation::ComboItems(GetDlgItem(PageOf(d, 0), 2129)); }),
       step::Click(IDCANCEL)});
  for (const auto& i : items) EXPECT_EQ(i.find(u"Printer A"), std::u16string::npos);
  const int32_t mark = CopyProtectStringTable()[0].nDisabledMark;
  EXPECT_EQ(mark, 1);
}

// ---- Colour dialogs ----

TEST_F(CopyDialogsTest, ColourDialogRangesTrackbarAndWarnings) {
  CopyProtectModel();
  // Without a definition the dialog has to find the limits of the density edit by itself; the
  // labels -1 and +1 show the range it settled on.
  FreeEditFieldDefs();  // no definition of the density edit
  Dev()->nCPE_CP_Color = 1, Dev()->nCPE_CP_Density = 0, Dev()->nCPE_CP_Contrast = 0;
  std::u16string light, dark, edit;
  int afterDrag = 99;
  bool stayed = false;
  EXPECT_EQ(Run(2090, UCopyColorAdjustDlgProc,
                {step::Do([&](HWND d) {
                   light = TextOf(d, 2097), dark = TextOf(d, 2098);
                   // The drag has to reach both the edit text and the settings while the dialog is
                   // open, which leaves Cancel a changed density to restore.
                   automation::DragTrackbar(GetDlgItem(d, 2094), -1);
                   edit = TextOf(d, 2095);
                   afterDrag = Dev()->nCPE_CP_Density;
                   // 5 lies outside the accepted range, so OK warns and keeps the dialog open.
                   automation::TypeText(GetDlgItem(d, 2101), u"5");
                 }),
                 step::Click(IDOK), step::Do([&](HWND) { stayed = true; }), step::Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_EQ(light, u"-1");
  EXPECT_EQ(dark, u"+1");
  EXPECT_EQ(edit, u"-1");
  EXPECT_EQ(afterDrag, -1);
  EXPECT_TRUE(stayed);
  const auto boxes = automation::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The beginning of the text is compared because the message goes on after the pool string.
  EXPECT_TRUE(boxes[0].text.starts_with(Pool(kMessageStr, 2)));
  EXPECT_EQ(Dev()->nCPE_CP_Density, 0) << "Cancel restores";
  EXPECT_EQ(Dev()->nCPE_CP_Contrast, 0);
  EXPECT_EQ(Dev()->nCPE_CP_Color, 1);
}

// ---- Driver mode and dialog type 3 ----

TEST_F(CopyDialogsTest, DriverModeCustomTextAndFont) {
  Variant("CopyProtect = TYPE2\n", "CopyProtect = Driver\n");
  Desc()->CopyProtect_DlgType = 1;
  Dev()->bStamp = 1, Dev()->nStampType = 0, Dev()->nFixedStamp = 1;
  // No installed font is expected under this name, so the font combo opens with no selection. OK
  // must then keep the stored name and not replace it with an empty one.
  StringCchCopyW(Dev()->szCPFontName, 32, WSTR("No Such Face"));
  StringCchCopyW(Dev()->szCPText, 32, WSTR(""));
  bool enabledAtOpen = true, enabledCustom = false, focusInText = false, enabledOther = true;
  int fontSel = 0;
  // The first OK meets the custom string with an empty text and is refused. After a text is
  // entered, the first fixed string is chosen, so the second OK also shows that the unused text is
  // still stored.
  EXPECT_EQ(Run(3270, CopyProtectDrvEditDlgProc,
                {step::Do([&](HWND d) {
                   enabledAtOpen = Enabled(d, 1678);
                   fontSel = automation::ComboSelection(GetDlgItem(d, 1350));
                   HWND strings = GetDlgItem(d, 2129);
                   // The custom string is the last entry of the list; choosing it enables the text
                   // edit 1678 and moves the focus there.
                   automation::ChooseComboItem(strings, automation::ComboItems(strings).size() - 1);
                   enabledCustom = Enabled(d, 1678);
                   focusInText = GetFocus() == GetDlgItem(d, 1678);
                 }),
                 step::Click(IDOK), step::SetText(1678, u"Mine"), step::Do([&](HWND d) {
                   automation::ChooseComboItem(GetDlgItem(d, 2129), 0);
                   enabledOther = Enabled(d, 1678);
                 }),
                 step::Click(IDOK)}),
            IDOK);
  EXPECT_FALSE(enabledAtOpen);
  EXPECT_EQ(fontSel, -1);
  EXPECT_TRUE(enabledCustom);
  EXPECT_TRUE(focusInText);
  EXPECT_FALSE(enabledOther);
  const auto boxes = automation::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, Pool(kMessageStr, 1));
  EXPECT_EQ(boxes[0].text, Pool(kMessageStr, 32));
  EXPECT_EQ(std::u16string(Dev()->szCPText), u"Mine") << "the text is kept with another string";
  EXPECT_EQ(std::u16string(Dev()->szCPFontName), u"No Such Face");
}

TEST_F(CopyDialogsTest, DialogTypeThreeListsItsOwnStrings) {
  // The dialog type is changed in the model text, not on the loaded description, because the
  // string list is built during the load and depends on it.
  Variant({{"CopyProtect = TYPE2\n", "CopyProtect = Enable\n"},
           {"CopyProtect_DlgType = DriverTYPE2\n", "CopyProtect_DlgType = TYPE3\n"}},
          "\n[CPE_StringTYPE3_op] strings\nCPE_DRAFT = \"Draft\"\nCPE_COPY = \"Copy\"\n");
  std::vector<std::u16string> items;
  Run(198, CopyProtectSimpleDlgProc,
      {step::Do([&](HWND d) { items = automation::ComboItems(GetDlgItem(d, 2129)); }), step::Click(IDCANCEL)});
  // The list holds the two strings of the added section, in their order there, and none of the
  // usual fixed strings or device slots.
  EXPECT_EQ(items, (std::vector<std::u16string>{u"Draft", u"Copy"}));
}

}  // namespace
