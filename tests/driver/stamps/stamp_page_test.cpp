// The Stamp/Composition page in a headless sheet of its own on the sample model (template 190, the larger
// layout 104 where a case needs its controls): the watermark list against the sheet's lists, the form list
// check at the start, the copy-protect variants, the password-copy prompt, the read-only sheet, the handlers
// of controls a layout lacks, Default with an edited built-in watermark, and the dialogs the buttons open.
#include "stamp_page.h"

#include <automation/pictures.h>
#include <platform/modal_hooks.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../pages/document_page_fixture.h"
#include "company_name.h"
#include "copy_dialog_support.h"
#include "copy_protect_tables.h"
#include "desc_lists.h"
#include "easyset_store.h"
#include "form_file_manage_dialog.h"
#include "form_lists.h"
#include "key_material.h"
#include "my_tab_model.h"
#include "mytab_page.h"
#include "overlay_info_dialog.h"
#include "sheet_lists.h"
#include "stamp_page_parts.h"
#include "stamp_preview.h"
#include "watermark_lists.h"
#include "watermark_names.h"
#include "watermark_store.h"

namespace fs = std::filesystem;
namespace step = automation::step;

namespace {

// Control ids that the read-only test expects to find disabled. The list may name controls that
// the opened template lacks, since the test skips an id without a window.
constexpr int kReadOnly[] = {1235, 1123, 1130, 1131, 1132, 1133, 1134, 1326, 1205, 1276, 1032, 1208, 1280, 1164};

// Opens one page at a time, in sheet_. The window and the lists behind it have separate lifetimes:
// Close destroys only the window, while the watermark and form lists stay in the sheet's state
// until FreeSheetListsOf runs, so a second Open in the same test finds them still there.
class StampPageTest : public pagestest::DocumentPageTest {
 protected:
  void SetUp() override {
    DocumentPageTest::SetUp();
    Start(enginetest::SampleDescriptionSource());
    RawOnlyPrinter();
    NameRows("WM_Style", "WM_Style");
  }
  // The order matters: the sheet window goes first, so no page is left holding rows that point
  // into the lists, then the lists are freed, and the base fixture is torn down last because Ui()
  // reads the state kept for page_.
  void TearDown() override {
    automation::ClearDialogScripts();
    if (sheet_) DestroyWindow(sheet_);
    sheet_ = nullptr;
    if (SheetUiState* ui = Ui()) {
      FreeSheetListsOf(ui);
    }
    DocumentPageTest::TearDown();
  }
  // Frees a form list only when its kind is not 0. With kind 0 the pointer is a DeviceFormList,
  // which needs FreeDeviceFormList, so here it is merely dropped and the test that made it must
  // free it first. Pointers, counts and the loaded mark are cleared together, so a second call
  // does no harm and the state never claims lists that are gone.
  static void FreeSheetListsOf(SheetUiState* ui) {
    if (ui->OverlayFormList && ui->nOverlayFormListKind != 0)
      FreeFormFileList(static_cast<FormFileList*>(ui->OverlayFormList));
    ui->OverlayFormList = nullptr;
    LocalFree(ui->pSharedWmkList), LocalFree(ui->pPrivateWmkList), LocalFree(ui->pWmkOrder);
    ui->pSharedWmkList = nullptr, ui->pPrivateWmkList = nullptr, ui->pWmkOrder = nullptr;
    ui->nSharedWmkCount = ui->nPrivateWmkCount = ui->nWmkOrderCount = 0;
    ui->dwSheetListsLoaded = 0;
  }
  SheetUiState* Ui() { return GetSheetUiState(&page_); }
  // The printer's shared list seeded with the built-in watermarks, as printer initialisation does.
  void Seed() { ASSERT_NE(Prc_RegDefWMarkW(WSTR("Raw Printer")), 0); }
  HWND Open(int templateId = 190) { return OpenPage(templateId, Prc_DocWOProc); }
  // Clearing sheet_ keeps TearDown from destroying the same window twice.
  void Close() {
    DestroyWindow(sheet_);
    sheet_ = nullptr;
  }
  bool Enabled(HWND page, int id) { return IsWindowEnabled(Item(page, id)) != FALSE; }
  bool Visible(HWND page, int id) { return IsWindowVisible(Item(page, id)) != FALSE; }
  // Sends the notification straight to the page and waits for the result. It therefore reaches the
  // handler even when the control is disabled, hidden or absent (the window handle is then null),
  // and it does not change a check box's state by itself.
  LRESULT Command(HWND page, int id, WORD code = BN_CLICKED) {
    return SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(page, id)));
  }
  RECT RectOf(HWND page, int id) {
    RECT r{};
    GetControlRectInDialog(page, id, &r);
    return r;
  }
  static void Picture(HWND w, const char* name) {
    const fs::path dir = tn47test::DriverDir().parent_path() / "pictures";
    fs::create_directories(dir);
    automation::SaveWindowPicture(w, dir / name);
  }
};

// Seeding gives six watermarks, so the valid positions are 0 to 5. Position 9 lies past them and
// becomes 0, which selects WM_001. As the stored setting was replaced, Apply must be enabled.
TEST_F(StampPageTest, APositionPastTheDisplayOrderFallsBackToTheFirstWatermarkAndReportsTheChange) {
  Seed();
  Dev()->bWmk = 1;
  Dev()->wWmkListPos = 9;
  HWND page = Open();
  ASSERT_EQ(Ui()->nWmkOrderCount, 6u);
  EXPECT_EQ(Dev()->wWmkListPos, 0);
  EXPECT_EQ(automation::ListSelection(Item(page, 1280)), 0);
  EXPECT_EQ(automation::ListItems(Item(page, 1280)).front(), u"CONFIDENTIAL");
  EXPECT_STREQ(Dev()->WmkInfo.szKey, "WM_001");
  EXPECT_TRUE(automation::SheetApplyEnabled(sheet_));
  Picture(sheet_, "stamp_page.png");
}

// A default document names no watermark yet: the page shows the one at its position and the sheet's Apply stays
// off, since nothing the user set changed; a document naming another watermark than its position's still counts
// as changed.
TEST_F(StampPageTest, TheDefaultsEmptyWatermarkTakesItsPositionsWithoutEnablingApply) {
  // The title is empty, so position 1 alone decides: the page fills in the second watermark,
  // WM_002, and this must not count as a user's change.
  Seed();
  ASSERT_EQ(Dev()->WmkInfo.szWmkTitle[0], 0);
  Dev()->wWmkListPos = 1;
  HWND page = Open();
  EXPECT_EQ(automation::ListSelection(Item(page, 1280)), 1);
  EXPECT_STREQ(Dev()->WmkInfo.szKey, "WM_002");
  EXPECT_FALSE(automation::SheetApplyEnabled(sheet_));
  Close();
  // Without this the second opening would work with the lists of the first.
  FreeSheetListsOf(Ui());

  // Five characters are copied: the four letters and the terminator. The key is still WM_002 from
  // the first opening, so the differing title alone is what must enable Apply.
  std::memcpy(Dev()->WmkInfo.szWmkTitle, WSTR("Mine"), 5 * sizeof(WCHAR));
  Open();
  EXPECT_STREQ(Dev()->WmkInfo.szKey, "WM_002");
  EXPECT_TRUE(automation::SheetApplyEnabled(sheet_));
}

// No form was stored, so position 2 cannot be met: the page turns the overlay off and sets the
// position to -1. Control 1205 is disabled with it, but the form list 1326 stays enabled.
TEST_F(StampPageTest, AnEmptyFormListSwitchesTheOverlayOffAtTheStart) {
  Dev()->bOverlay = 1;
  Dev()->nFormListPos = 2;
  HWND page = Open();
  EXPECT_EQ(Dev()->bOverlay, 0);
  EXPECT_EQ(Dev()->nFormListPos, -1);
  EXPECT_FALSE(Enabled(page, 1205));
  EXPECT_TRUE(Enabled(page, 1326));
}

// Kinds 1 and 0 hide control 3175 and move button 1166 under box 1164, with the same left edge and
// its top 5 below the box's bottom: a box ending at 40 puts the button at 45. Kinds 256 and 2 must
// not put it there.
TEST_F(StampPageTest, CopyProtectKindsPlaceTheSettingButton) {
  struct Case {
    int32_t kind;
    bool moved;
  };
  for (const Case c : {Case{1, true}, Case{0, true}, Case{256, false}, Case{2, false}}) {
    Desc()->CopyProtect = c.kind;
    HWND page = Open(104);
    const RECT box = RectOf(page, 1164), button = RectOf(page, 1166);
    if (c.moved) {
      EXPECT_FALSE(Visible(page, 3175)) << c.kind;
      EXPECT_EQ(button.left, box.left) << c.kind;
      EXPECT_EQ(button.top, box.bottom + 5) << c.kind;
    } else {
      EXPECT_NE(button.top, box.bottom + 5) << c.kind;
    }
    Close();
  }
}

TEST_F(StampPageTest, PasswordCopyWithoutAStoredPasswordAsksForItInTheCopySecurityDialog) {
  const std::u16string key = (tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELK.KEY").u16string();
  // The key material is set outside the page and the sheet, so the test resets it at its end.
  ASSERT_TRUE(LoadKeyMaterialFile(reinterpret_cast<LPCWSTR>(key.c_str())));
  Desc()->CopyProtect = 2;
  Dev()->nCSE_CopyProtectOp = 2;
  Dev()->bCopyProtect = 0;
  HWND page = Open(104);
  bool focused = false;
  // The script has to be registered before the click, because the modal dialog runs inside the
  // command. This first round cancels: the box must go back to unchecked, copy protect must stay
  // off and the prompt flag must be back at 0.
  automation::ScriptDialog(
      215, {step::Do([&](HWND d) { focused = GetFocus() == GetDlgItem(d, 3174); }), step::Click(IDCANCEL)});
  // The model hides the box on this layout (My Tab offers it for the driver's own copy protect only); the
  // click comes as the page's command.
  auto click = [&] {
    // CheckDlgButton changes the box without notifying the page, so the command has to follow it.
    CheckDlgButton(page, 1164, BST_CHECKED);
    Command(page, 1164);
    automation::Pump();
  };
  click();
  EXPECT_TRUE(focused);
  EXPECT_EQ(Dev()->bCopyProtect, 0);
  EXPECT_EQ(automation::CheckState(Item(page, 1164)), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(Ui()->CopyPasswordPromptFlag, 0);

  // The second round enters a password and confirms, which must leave copy protect on and a stored
  // password length above 0.
  automation::ScriptDialog(
      215, {step::Do([](HWND d) { automation::TypeText(GetDlgItem(d, 3174), u"abcd"); }), step::Click(IDOK)});
  click();
  EXPECT_EQ(Dev()->bCopyProtect, 1);
  EXPECT_GT(Dev()->nPassCopyPassLen, 0);
  // With the password stored, checking the box again asks nothing.
  automation::ClearDialogScripts();
  // Switches copy protect off first, so that the following click is a real change from off to on
  // with the password already stored.
  CheckDlgButton(page, 1164, BST_UNCHECKED);
  Command(page, 1164);
  bool asked = false;
  // This script is there to notice a dialog that should not come. If one did open, Cancel would
  // close it instead of leaving the test waiting in it.
  automation::ScriptDialog(215, {step::Do([&](HWND) { asked = true; }), step::Click(IDCANCEL)});
  click();
  EXPECT_FALSE(asked);
  EXPECT_EQ(Dev()->bCopyProtect, 1);
  ResetKeyMaterial();
}

TEST_F(StampPageTest, AReadOnlySheetKeepsTheListedControlsDisabledAfterEveryUpdate) {
  Seed();
  // Set before the page opens, so that the start is covered as well as the later updates.
  Doc()->pOemUIPSParam->dwFlags |= DM_NOPERMISSION;
  HWND page = Open();
  auto expectDisabled = [&](const char* when) {
    // An id without a window has to be skipped: IsWindowEnabled returns FALSE for a null handle,
    // so the check would pass without proving anything.
    for (int id : kReadOnly)
      if (Item(page, id)) {
        EXPECT_FALSE(Enabled(page, id)) << id << " " << when;
      }
  };
  expectDisabled("start");
  // The command is sent although the box is disabled, because the handler updates the controls and
  // could enable some of them again.
  Command(page, 1208);
  expectDisabled("watermark");
  Command(page, 1032);
  expectDisabled("default");
  UpdateStampTabControls(page, &psp_);
  expectDisabled("update");
  Doc()->pOemUIPSParam->dwFlags &= ~DM_NOPERMISSION;
}

TEST_F(StampPageTest, HandlersOfControlsTheLayoutLacksDoNothing) {
  HWND page = Open();
  // A copy of the whole settings, compared byte by byte at the end, so a change to any field
  // shows.
  const OEMDEV before = *Dev();
  for (auto [id, code] :
       {std::pair<int, WORD>{2116, CBN_SELENDOK}, {3175, CBN_SELENDOK}, {2113, BN_CLICKED}, {3104, CBN_SELENDOK}}) {
    // Control 3104 is exempt from the check for absence; its handler must still return 0 and leave
    // the settings alone.
    ASSERT_TRUE(id == 3104 || Item(page, id) == nullptr) << id;
    EXPECT_EQ(Command(page, id, code), 0) << id;
  }
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0);
}

TEST_F(StampPageTest, DefaultGivesAnEditedBuiltInWatermarkItsRecordBack) {
  Seed();
  HWND page = Open();
  ASSERT_GE(Ui()->nSharedWmkCount, 4u);
  WmkInfo edited;
  // Index 3 counts from 0, so this is the fourth built-in watermark, WM_004.
  CopyWatermarkAt(Ui()->pSharedWmkList, 3, &edited);
  ASSERT_STREQ(edited.szKey, "WM_004");
  StringCchCopyW(edited.szWmkTitle, 32, WSTR("MINE"));
  edited.wSize = 20;
  std::memcpy(reinterpret_cast<uint8_t*>(Ui()->pSharedWmkList) + 3 * sizeof(WmkInfo), &edited, sizeof(WmkInfo));
  // The display order keeps its own copy of the name, so the edit goes there too; otherwise the
  // list of records and the order would disagree before Default runs.
  CopyWatermarkName(&Ui()->pWmkOrder[3], &edited, 1);
  Command(page, 1032);
  WmkInfo restored;
  CopyWatermarkAt(Ui()->pSharedWmkList, 3, &restored);
  const WmkInfo* builtIn = BuiltInWatermarks() + 3;
  // Comparing the whole record covers the size as well as the title.
  EXPECT_EQ(std::memcmp(&restored, builtIn, sizeof(WmkInfo)), 0);
  // One element more than the 32 characters copied: the last stays zero and ends the string even
  // if the stored name fills its field.
  WCHAR name[33] = {};
  std::memcpy(name, Ui()->pWmkOrder[3].szName, 64);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name)), u"DO NOT COPY");
  EXPECT_EQ(automation::ListItems(Item(page, 1280))[3], u"DO NOT COPY");
}

TEST_F(StampPageTest, TheButtonsOpenTheirDialogs) {
  struct Case {
    int control;
    int32_t copyProtect, dialogType;
    int templateId;
  };
  Dev()->bWmk = 1, Dev()->bCopyProtect = 1;
  // Button 1166 opens a dialog that depends on the copy-protect kind, and for kind 256 also on the
  // dialog type: type 2 gives template 3270, type 3 gives 198.
  for (const Case c : {Case{1255, 2, 2, 111}, Case{1279, 2, 2, 212}, Case{1166, 2, 2, 215}, Case{1166, 1, 2, 2124},
                       Case{1166, 256, 2, 3270}, Case{1166, 256, 3, 198}}) {
    Desc()->CopyProtect = c.copyProtect;
    Desc()->CopyProtect_DlgType = c.dialogType;
    HWND page = Open();
    bool opened = false;
    automation::ScriptDialog(static_cast<WORD>(c.templateId),
                             {step::Do([&](HWND) { opened = true; }), step::Click(IDCANCEL)});
    Command(page, c.control);
    automation::Pump();
    EXPECT_TRUE(opened) << c.control << " -> " << c.templateId;
    // Drops a script whose dialog never opened, so that one failed case cannot affect the next.
    automation::ClearDialogScripts();
    Close();
  }
}

// A preset that restores the overlay forms frees every node of the sheet's form list; the forms the page hands
// the Overlay Information dialog at its next opening must be nodes of the new list, not the freed ones.
TEST_F(StampPageTest, OverlayInformationAfterAPresetRestoredTheFormsShowsNodesOfTheNewList) {
  tn47test::TempDir forms;
  const fs::path file = forms.path() / "memo.qlv";
  {
    // The header starts zeroed and the name copy leaves out the last byte, so the name stays
    // terminated. The paper size is in tenths of a millimetre: 2100 by 2970 is A4. The inner block
    // closes the stream, so the file is complete before it is added to the list.
    FormFileHeader h{};
    std::memcpy(h.szMagic, "QLV2", 4);
    h.wVersion = 2;
    h.wHeaderSize = 224;
    std::strncpy(h.szFormName, "Memo", sizeof(h.szFormName) - 1);
    h.lPaperWidth = 2100, h.lPaperLength = 2970, h.nColor = 1, h.nOrientation = 1, h.wResolution = 600;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&h), sizeof(h));
    out << "%!PS\n";
  }
  {
    // This list only serves to store the form. It is saved and freed before the page opens, so the
    // page loads nodes of its own.
    FormFileList* list = LoadFormFileList(CompanyName(), WSTR("Raw Printer"), WSTR("TN47-2 PS"));
    ASSERT_NE(list, nullptr);
    const std::u16string path = platform::Utf8ToWide(file.string());
    ASSERT_NE(AddFormFileToList(reinterpret_cast<LPCWSTR>(path.c_str()), list), nullptr);
    SaveFormFileList(list);
    FreeFormFileList(list);
  }
  Dev()->bOverlay = 1;
  Dev()->nFormListPos = 0;
  HWND page = Open();
  ASSERT_EQ(OverlayInfoTemplateId(), 212);
  // Reads the sheet's list anew on each call, so after the preset it walks the new list. The node
  // in question is only compared by address and never read, which keeps the check valid even for a
  // freed one.
  auto isNode = [&](const void* node) {
    for (const FormFileNode* n = static_cast<FormFileList*>(Ui()->OverlayFormList)->pHead; n; n = n->pNext)
      if (n == node) return true;
    return false;
  };
  std::u16string shown;
  auto openAndCancel = [&] {
    // Emptied each time, so the second opening cannot pass with the text read in the first.
    shown.clear();
    automation::ScriptDialog(212, {step::Do([&](HWND d) {
                                     EXPECT_TRUE(isNode(Ui()->CurrentOverlayForm));
                                     EXPECT_TRUE(isNode(Ui()->OtherPagesOverlayForm));
                                     shown = automation::ListViewText(GetDlgItem(d, kOverlayInfoTable), 1, 1);
                                   }),
                                   step::Click(IDCANCEL)});
    Command(page, 1279);
    automation::Pump();
    automation::ClearDialogScripts();
  };
  openAndCancel();
  EXPECT_EQ(shown, u"memo.qlv");

  // The preset of these settings with its forms, applied as the selector applies it: the page refreshed after.
  const uint8_t restore[8] = {0, 0, 0, 1, 0, 0, 0, 0};
  EasySetItem* item = CreateEasySetItemFromSheet(WSTR("Forms"), WSTR(""), restore, 0, 0, 0, printer_,
                                                 WSTR("Raw Printer"), Dev(), &page_);
  ASSERT_NE(item, nullptr);
  ApplyEasySetItem(item, &page_);
  FreeEasySetItem(item);
  // The page receives the activation notice by hand, as no property sheet switches pages here;
  // this is its chance to renew what it took from the old list.
  NMHDR refresh{nullptr, 0, static_cast<UINT>(PSN_SETACTIVE)};
  SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&refresh));

  openAndCancel();
  EXPECT_EQ(shown, u"memo.qlv");
}

// Overlay kind 0: OK in Manage Form File rebuilds the device form list, freeing the nodes the page's list 1326
// points at. A Cancel of Overlay Information afterwards must still make the page refill that list, so that a
// click on it takes a live node's file name.
TEST_F(StampPageTest, CancelAfterManageFormFileRefillsThePagesDeviceFormList) {
  Desc()->Overlay_DlgType = 0;
  Desc()->PrinterOverlay_MgrType = 1;
  {
    // Both forms are marked as being in the driver's list, and the page then shows both rows. As
    // above, the list is stored and freed so that the page loads its own.
    DeviceFormList* list = LoadDeviceFormList(CompanyName(), WSTR("Raw Printer"), WSTR("TN47-2 PS"));
    ASSERT_NE(list, nullptr);
    for (const char* file : {"MINE", "OTHER"}) {
      DeviceFormNode* n = AddDeviceForm(list, file, 1);
      ASSERT_NE(n, nullptr);
      n->bInDriverList = 1;
    }
    SaveDeviceFormList(list);
    FreeDeviceFormList(list);
  }
  Dev()->bOverlay = 1;
  Dev()->nFormListPos = 0;
  HWND page = Open();
  ASSERT_EQ(OverlayInfoTemplateId(), 195);
  ASSERT_EQ(automation::ListItems(Item(page, 1326)).size(), 2u);
  // The two scripts are matched by template and run nested: the Overlay Information script clicks
  // 1143, Manage Form File opens inside that click and is answered with OK, and only then does the
  // outer script cancel.
  automation::ScriptDialog(static_cast<WORD>(FormFileManageTemplateId()), {step::Click(IDOK)});
  automation::ScriptDialog(195,
                           {step::Do([](HWND d) { automation::Click(GetDlgItem(d, 1143)); }), step::Click(IDCANCEL)});
  Command(page, 1279);
  automation::Pump();
  automation::ClearDialogScripts();
  // Row 1 is the second form, OTHER. Its name can only arrive in the settings if the row refers to
  // a node of the rebuilt list.
  automation::ChooseListItem(Item(page, 1326), 1);
  WCHAR chosen[41] = {};
  std::memcpy(chosen, Dev()->szOvlFname_PS, sizeof chosen - sizeof(WCHAR));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(chosen)), u"OTHER");
  // The shared clean-up does not free a list of kind 0, so the test does it. All three pointers in
  // the state are cleared first, leaving nothing there that refers to the freed nodes.
  auto* forms = static_cast<DeviceFormList*>(Ui()->OverlayFormList);
  Ui()->OverlayFormList = nullptr;
  Ui()->CurrentOverlayForm = Ui()->OtherPagesOverlayForm = nullptr;
  FreeDeviceFormList(forms);
}

// Landscape swaps the sides, so the width is 2970 tenths of a millimetre. In hundredths of an
// inch, 297 / 25.4 = 11.69 gives 1169; in points, the height is 210 / 25.4 * 72 = 595.3, cut to
// 595. Closing the page must also clear the preview and font list pointers.
TEST_F(StampPageTest, ActivationTurnsThePreviewPaperForLandscape) {
  Dev()->nPaperSize = 9;  // A4, 210 x 297 mm
  Dev()->nOrientation = 2;
  Open();
  const StampPreview* p = Ui()->pStampPreview;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->nPaperWidth, 2970);
  EXPECT_EQ(p->nPaperHeight, 2100);
  EXPECT_EQ(p->nPaperWidthInch, 1169);
  EXPECT_EQ(p->nPaperHeightPt, 595);
  EXPECT_EQ(Ui()->nStampPreviewPages, 1);
  Close();
  EXPECT_EQ(Ui()->pStampPreview, nullptr);
  EXPECT_EQ(Ui()->pStampFontList, nullptr);
}

TEST_F(StampPageTest, MyTabHostsTheWatermarkGroupAndItsEnableRules) {
  Seed();
  // The arrangement and the info value are written before the page opens, because the page builds
  // its child window from what is stored.
  const int32_t arrangement[] = {1208, 0};
  WriteMyTabUserValue(printer_, ArrangementToBytes(arrangement), kMyTabValueData);
  const int32_t noGuide = 1;
  uint8_t info[4];
  std::memcpy(info, &noGuide, 4);
  WriteMyTabUserValue(printer_, info, kMyTabValueInfo);
  Ui()->bShowMyTab = 1;
  Dev()->bWmk = 0;
  OpenPage(800, Prc_DocMyTabProc);
  HWND child = Ui()->pMyTabState ? Ui()->pMyTabState->hChildWindow : nullptr;
  ASSERT_NE(child, nullptr);
  ASSERT_NE(GetDlgItem(child, 1208), nullptr);
  ASSERT_NE(GetDlgItem(child, 1255), nullptr);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(child, 1255)));
  // A real click on the box in the child window, not a command sent to the page: it must reach the
  // setting and enable both the button and the list of the group.
  ASSERT_TRUE(automation::Click(GetDlgItem(child, 1208)));
  automation::Pump();
  EXPECT_EQ(Dev()->bWmk, 1);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(child, 1255)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(child, 1280)));
  // The window is closed before its state is freed, since the state holds the child window's
  // handle. The flag is reset because it was set on the shared sheet state.
  Close();
  FreeMyTabState(&page_);
  Ui()->bShowMyTab = 0;
}

}  // namespace
