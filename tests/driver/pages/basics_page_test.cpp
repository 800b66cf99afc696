// The Basics page in a headless sheet of its own, as the plug-in builds it (the document context, template
// 100 of the dialog library, the exported procedure), with the pages' fixture device library: per-tray paper
// types, the transparency-interleave question, the range checks when leaving the page, the booklet question
// of manual zoom, the custom size's dialog with the Enter key, the secure-print password dialog, the output
// size over a spooler form, and Default.
#include "basics_page.h"

#include <automation/pictures.h>
#include <platform/modal_hooks.h>
#include <platform/sysinfo.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "basics_paper.h"
#include "device_library_binding.h"
#include "dialog_utils.h"
#include "document_page_fixture.h"
#include "in_tray_table.h"
#include "key_material.h"
#include "modal_dialogs.h"
#include "my_tab_model.h"
#include "pages_dd_fixture.h"
#include "paper_lookups.h"
#include "paper_view.h"
#include "sheet_defaults.h"
#include "solid_images.h"
#include "ui_dialog_tables.h"

using namespace checktest;

namespace {

std::u16string TextOf(HWND window) {
  WCHAR text[320] = {};
  GetWindowTextW(window, text, 320);
  return reinterpret_cast<const char16_t*>(text);
}

class BasicsPageTest : public pagestest::DocumentPageTest {
 protected:
  void SetUp() override {
    DocumentPageTest::SetUp();
    Start(enginetest::SampleDescriptionSource());
    ResetEnterKeyFlags();
  }
  void TearDown() override {
    platform::SetKeyState(VK_RETURN, false);
    DocumentPageTest::TearDown();
  }
  // The page in a modeless sheet; returns the page window.
  HWND Open() { return OpenPage(100, Prc_DocPaper1Proc); }
  bool Choose(HWND page, int combo, const char16_t* text) {
    return automation::ChooseComboText(Item(page, combo), text);
  }
  int32_t MediaValue(const char* keyword) {
    for (const OptionItemB* m = Desc()->MediaTypeList; m && m->szKeyword[0]; ++m)
      if (std::strcmp(m->szKeyword, keyword) == 0) return m->nValue;
    ADD_FAILURE() << keyword;
    return -1;
  }
};

TEST_F(BasicsPageTest, ATrayKeepsItsOwnPaperType) {
  Desc()->PaperSourceTraySetting = 1;
  Desc()->MediaTypeDetail = 0;
  Dev()->nDefaultSource = InTrayTable[0].nTrayId;
  Dev()->PTInfoEach[1].nPaperType2 = static_cast<int16_t>(MediaValue("Thick2"));
  HWND page = Open();
  EXPECT_TRUE(IsWindowEnabled(Item(page, 1003)));
  EXPECT_FALSE(IsWindowVisible(Item(page, 1108)));

  ASSERT_TRUE(Choose(page, 1006, u"Tray 2"));
  EXPECT_EQ(Dev()->nDefaultSource, 258);
  EXPECT_EQ(SelectedValue(page, 1003), MediaValue("Thick2"));
  EXPECT_EQ(Dev()->nMediaType, MediaValue("Thick2"));
  EXPECT_FALSE(IsWindowEnabled(Item(page, 1003)));
  EXPECT_TRUE(IsWindowVisible(Item(page, 1108)));

  ASSERT_TRUE(Choose(page, 1006, u"Auto Select"));
  EXPECT_TRUE(IsWindowEnabled(Item(page, 1003)));
  EXPECT_FALSE(IsWindowVisible(Item(page, 1108)));
  for (const PrinterViewPendingSlot& s : ui()->PrinterViewPending) EXPECT_EQ(s.bActive, 0);
}

TEST_F(BasicsPageTest, UncollatedCopiesOfTransparenciesAskToDropTheInterleaving) {
  struct Case {
    int answer;
    int copies;
    int ohp;
  };
  for (const Case c : {Case{IDNO, 1, 1}, Case{IDYES, 2, 0}}) {
    Desc()->OHP_Interleave = 1;
    Desc()->OHPPrint = 1;
    Desc()->MediaTypeDetail = 0;
    Dev()->bOHP = 1;
    Dev()->bCollate = 0;
    Dev()->nCopies = 1;
    Dev()->nDefaultSource = InTrayTable[0].nTrayId;
    Dev()->nMediaType = static_cast<int16_t>(MediaValue("OHP"));
    HWND page = Open();
    automation::ResetDialogAutomation();
    automation::QueueMessageBoxAnswer(c.answer);
    ASSERT_TRUE(automation::TypeText(Item(page, 1011), u"2"));
    const auto boxes = automation::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << "asked once";
    EXPECT_EQ(boxes[0].caption, Pool(kChgMessageStr, 0));
    EXPECT_TRUE(Holds(boxes[0].text, kChgMessageStr, {1, 132}));
    EXPECT_EQ(Dev()->nCopies, c.copies);
    EXPECT_EQ(Dev()->bOHP, c.ohp);
    DestroyWindow(sheet_);
    sheet_ = nullptr;
  }
}

TEST_F(BasicsPageTest, LeavingWithAValueOutsideItsRangeWarnsAndKeepsThePage) {
  struct Case {
    int edit;
    const char16_t* text;
    int slot;
    int minimum, maximum;
  };
  const Case cases[] = {{1011, u"0", 11, Desc()->CopiesMin, Desc()->CopiesMax},
                        {1011, u"99999999999", 11, Desc()->CopiesMin, Desc()->CopiesMax},
                        {1033, u"500", 10, Desc()->ZoomMin, Desc()->ZoomMax},
                        {1033, u"99999999999", 10, Desc()->ZoomMin, Desc()->ZoomMax}};
  for (const Case& c : cases) {
    Dev()->bScaleAuto = 0;
    Dev()->nScale = 100;
    HWND page = Open();
    // A program's text: the edit's limit does not stop it.
    SetWindowTextW(Item(page, c.edit), reinterpret_cast<LPCWSTR>(c.text));
    automation::ResetDialogAutomation();
    EXPECT_EQ(Leave(page), 1) << c.edit;
    const auto boxes = automation::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.edit;
    EXPECT_EQ(boxes[0].caption, Pool(kMessageStr, 1));
    EXPECT_NE(boxes[0].text.find(Pool(kMessageStr, 2)), std::u16string::npos);
    WCHAR range[320] = {};
    FormatPoolSlot(range, 320, kMessageStr, c.slot, {c.minimum, c.maximum});
    std::u16string expected = uilibtest::Wide(range);
    ExpandPoolLineBreaks(reinterpret_cast<WCHAR*>(expected.data()));
    EXPECT_NE(boxes[0].text.find(expected.substr(2)), std::u16string::npos) << c.edit;
    EXPECT_EQ(GetFocus(), Item(page, c.edit));
    EXPECT_EQ(ui()->bBasicsValidating, 0);
    DestroyWindow(sheet_);
    sheet_ = nullptr;
  }
}

TEST_F(BasicsPageTest, ManualZoomOverABookletAsksFirst) {
  Desc()->BookletPrint = 1;
  DevOpt()->DisplayConstMsg = 1;
  for (int answer : {IDNO, IDYES}) {
    Dev()->nDuplex = 3;
    Dev()->bScaleAuto = 1;
    HWND page = Open();
    automation::ResetDialogAutomation();
    automation::QueueMessageBoxAnswer(answer);
    automation::Click(Item(page, 1228));
    const auto boxes = automation::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Holds(boxes[0].text, kChgMessageStr, {1, 72}));
    if (answer == IDNO) {
      EXPECT_EQ(IsDlgButtonChecked(page, 1227), BST_CHECKED);
      EXPECT_EQ(IsDlgButtonChecked(page, 1228), BST_UNCHECKED);
      EXPECT_EQ(Dev()->bScaleAuto, 1);
      EXPECT_EQ(Dev()->nDuplex, 3);
    } else {
      EXPECT_EQ(Dev()->bScaleAuto, 0);
      EXPECT_EQ(Dev()->nDuplex, 1);
    }
    DestroyWindow(sheet_);
    sheet_ = nullptr;
  }
}

TEST_F(BasicsPageTest, TheCustomSizeOpensItsDialogAndCancelPutsThePaperBack) {
  Dev()->nPaperSize = 9;  // A4
  HWND page = Open();
  int opened = 0;
  automation::ScriptDialog(151, {automation::step::Do([&](HWND) { ++opened; }), automation::step::Click(IDCANCEL)});
  WCHAR custom[64] = {};
  const LRESULT last = SendMessageW(Item(page, 1000), CB_GETCOUNT, 0, 0) - 1;
  SendMessageW(Item(page, 1000), CB_GETLBTEXT, last, reinterpret_cast<LPARAM>(custom));
  EXPECT_EQ(reinterpret_cast<const OptionItemHead*>(SendMessageW(Item(page, 1000), CB_GETITEMDATA, last, 0))->nValue,
            kCustomSizePaperId)
      << "the custom size is the list's last entry";

  // With the mouse: every choice opens it; Cancel puts A4 back.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(automation::ChooseComboItem(Item(page, 1000), static_cast<int>(last)));
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(Dev()->nPaperSize, 9);
  EXPECT_EQ(SelectedValue(page, 1000), 9);
  // With Enter held: the first choice opens it, the second does not, the third does again.
  platform::SetKeyState(VK_RETURN, true);
  opened = 0;
  std::vector<int> after;
  for (int i = 0; i < 3; ++i) {
    automation::ChooseComboItem(Item(page, 1000), static_cast<int>(last));
    after.push_back(opened);
  }
  EXPECT_EQ(after, (std::vector<int>{1, 1, 2}));
}

TEST_F(BasicsPageTest, SecurePrintWithoutAPasswordAsksForOne) {
  // The password typed into the dialog is stored encrypted with the model's key material.
  const std::u16string keys = (tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELK.KEY").u16string();
  ASSERT_TRUE(LoadKeyMaterialFile(reinterpret_cast<LPCWSTR>(keys.c_str())));
  for (INT_PTR button : {IDCANCEL, IDOK}) {
    Dev()->nOutputMethod = 0;
    Dev()->nSecurePassLen = 0;
    std::memset(Dev()->szSecurePass, 0, sizeof(Dev()->szSecurePass));
    HWND page = Open();
    int32_t flagsInside = -1;
    // OK needs the password the output method asks for (four digits at least, by its definition).
    automation::ScriptDialog(
        131, {automation::step::Do([&](HWND) { flagsInside = ui()->PageFlags; }),
              automation::step::SetText(2027, u"1234"), automation::step::Click(static_cast<int>(button))});
    ASSERT_TRUE(Choose(page, 1138, u"Secure Print"))
        << IsWindowEnabled(Item(page, 1138)) << IsWindowVisible(Item(page, 1138)) << " "
        << SendMessageW(Item(page, 1138), CB_GETCOUNT, 0, 0);
    EXPECT_EQ(flagsInside & 0x18, 0x08) << "opened for secure print";
    EXPECT_EQ(ui()->PageFlags & 0x18, 0) << "cleared after";
    EXPECT_EQ(Dev()->nOutputMethod, button == IDOK ? 3 : 0);
    EXPECT_EQ(SelectedValue(page, 1138), button == IDOK ? 3 : 0);
    automation::ClearDialogScripts();
    DestroyWindow(sheet_);
    sheet_ = nullptr;
  }
  ResetKeyMaterial();
}

// Spooler forms as the sheet's lists give them: the form's size and the doubled output size in the 16-bit
// fields, an A4 form as it is and larger forms at the fields' largest value rather than wrapped.
TEST_F(BasicsPageTest, DoubleSizeOverAFormIsTwiceItsWidthLongAndFormsLargerThanTheFieldsAreHeld) {
  struct Case {
    const char* what;
    int32_t width, length;
    int16_t serverCx, serverCy, outCx, outCy;
  } cases[] = {
      {"A4", 2100, 2970, 2100, 2970, 2970, 4200},
      {"doubled width past the field", 20000, 30000, 20000, 30000, 30000, INT16_MAX},
      {"form past the fields", 40000, 50000, INT16_MAX, INT16_MAX, INT16_MAX, INT16_MAX},
  };
  HWND page = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sheet's lists with one spooler form, as a printer with such a form gives them.
    PaperOptionRow rows[2] = {};
    rows[0].nSize = kPaperOptionRowSize;
    std::strcpy(rows[0].szKeyword, "Form");
    std::memcpy(rows[0].szDisplayName, u"Form", sizeof(u"Form"));
    rows[0].nValue = kServerFormIdBase + 3;
    rows[0].nWidth = c.width;
    rows[0].nLength = c.length;
    PaperOptionRow* savedIn = ui()->pCustomPaperList;
    PaperOptionRow* savedOut = ui()->pCustomOutPaperList;
    const int savedInCount = ui()->nCustomPaperCount, savedOutCount = ui()->nCustomOutPaperCount;
    ui()->pCustomPaperList = ui()->pCustomOutPaperList = rows;
    ui()->nCustomPaperCount = ui()->nCustomOutPaperCount = 1;
    Dev()->nPaperSize = static_cast<int16_t>(kServerFormIdBase + 3);
    Dev()->sizServerPaper = {0, 0};
    FillAndSelectPaperControls(page, &page_);
    EXPECT_EQ(Dev()->sizServerPaper.cx, c.serverCx);
    EXPECT_EQ(Dev()->sizServerPaper.cy, c.serverCy);
    Dev()->nOutPaperSize = kOutPaperDouble;
    UpdatePaperDimensions(&page_);
    EXPECT_EQ(Dev()->sizOutPaper.cx, c.outCx);
    EXPECT_EQ(Dev()->sizOutPaper.cy, c.outCy);
    EXPECT_EQ(Dev()->sizPaper.cx, c.serverCx);
    SendMessageW(Item(page, 1000), CB_RESETCONTENT, 0, 0);  // no entry points at the rows any more
    ui()->pCustomPaperList = savedIn;
    ui()->pCustomOutPaperList = savedOut;
    ui()->nCustomPaperCount = savedInCount;
    ui()->nCustomOutPaperCount = savedOutCount;
  }
}

// A change of copies runs its check and shows in the message area what the check gives.
TEST_F(BasicsPageTest, TheCopiesShowTheHintTheirCheckGives) {
  Rules("rule hint\n  target Copies\n  if Copies > 1\n  expr 0 end\n  action evaluate 60\n");
  const std::u16string hint = Pool(kHintStr, 60);
  ASSERT_FALSE(hint.empty());
  HWND page = Open();
  auto shown = [&] {
    return IsWindowVisible(Item(page, 1016)) && TextOf(Item(page, 1016)).find(hint) != std::u16string::npos;
  };
  EXPECT_FALSE(shown());
  ASSERT_TRUE(automation::TypeText(Item(page, 1011), u"2"));
  EXPECT_EQ(Dev()->nCopies, 2);
  EXPECT_TRUE(shown());
}

// Records the message text each time the area is moved to a size it shows.
LRESULT CALLBACK RecordShownText(HWND h, UINT msg, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR ref) {
  if (msg == WM_WINDOWPOSCHANGED) {
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(l);
    if (!(pos->flags & SWP_NOSIZE) && pos->cx > 0 && pos->cy > 0)
      reinterpret_cast<std::vector<std::u16string>*>(ref)->push_back(TextOf(h));
  }
  return DefSubclassProc(h, msg, w, l);
}

// The area hidden when the copies no longer raise their hint holds no text, and when another check shows it
// again it shows only that check's hint, never the one it held before, not even while it is being moved back.
TEST_F(BasicsPageTest, AHiddenMessageAreaKeepsNoStaleHint) {
  Rules(
      "rule hint\n  target Copies\n  if Copies > 1\n  expr 0 end\n  action evaluate 60\n"
      "rule hint\n  target Collate\n  if Collate = Collate_Off\n  expr 0 end\n  action evaluate 61\n");
  const std::u16string copiesHint = Pool(kHintStr, 60), collateHint = Pool(kHintStr, 61);
  ASSERT_FALSE(copiesHint.empty());
  ASSERT_FALSE(collateHint.empty());
  ASSERT_NE(copiesHint, collateHint);
  HWND page = Open();
  HWND area = Item(page, 1016);
  ASSERT_TRUE(automation::TypeText(Item(page, 1011), u"2"));
  EXPECT_EQ(TextOf(area), copiesHint);
  ASSERT_TRUE(automation::TypeText(Item(page, 1011), u"1"));
  EXPECT_EQ(Dev()->nCopies, 1);
  RECT hidden{};
  GetWindowRect(area, &hidden);
  EXPECT_EQ(hidden.right - hidden.left, 0);
  EXPECT_EQ(TextOf(area), u"");

  std::vector<std::u16string> shownTexts;
  SetWindowSubclass(area, RecordShownText, 1, reinterpret_cast<DWORD_PTR>(&shownTexts));
  ASSERT_TRUE(automation::SetCheck(Item(page, 1014), BST_UNCHECKED));
  RemoveWindowSubclass(area, RecordShownText, 1);
  EXPECT_EQ(Dev()->bCollate, 0);
  EXPECT_EQ(shownTexts, std::vector<std::u16string>{collateHint});
  EXPECT_EQ(TextOf(area), collateHint);
}

TEST_F(BasicsPageTest, DefaultWithNothingDifferentChangesNothing) {
  const OEMDEV* defaults = LoadSheetDefaultOEMDEV(&page_);
  ASSERT_NE(defaults, nullptr);
  *Dev() = *defaults;
  Dev()->bScaleAuto = 1;
  Dev()->nScale = static_cast<int16_t>(CalcZoomToFit(nullptr, Dev(), nullptr, 0));
  HWND page = Open();
  const OEMDEV before = *Dev();
  ASSERT_FALSE(automation::SheetApplyEnabled(sheet_));
  ASSERT_TRUE(automation::Click(Item(page, 1032)));
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0);
  EXPECT_FALSE(automation::SheetApplyEnabled(sheet_));
}

TEST_F(BasicsPageTest, TheCopiesRangeAndZoomCaptionAreFilledFromTheirFormats) {
  const DialogTextTable* table = FindDialogTextTable("Property_1");
  ASSERT_NE(table, nullptr);
  auto setZoomCaption = [&](const WCHAR* text) {
    for (size_t i = 0; i < table->count; ++i)
      if (std::strcmp(table->rows[i].szKeyword, "Zoom") == 0) StringCchCopyW(table->rows[i].szText, 48, text);
  };
  setZoomCaption(WSTR("Zoom (%d-%d%%)"));
  HWND page = Open();
  EXPECT_EQ(TextOf(Item(page, 1126)), u"[1...9999]");
  EXPECT_EQ(TextOf(Item(page, 1178)), u"Zoom (25-400%)");
  // A description text whose placeholders do not fit the two numbers shows as it stands.
  setZoomCaption(WSTR("Zoom %s"));
  DestroyWindow(sheet_);
  page = Open();
  EXPECT_EQ(TextOf(Item(page, 1178)), u"Zoom %s");
  ResetDialogTextTables();
}

// Landscape A3 chosen on the page: its preview (drawn with the fixture's one-colour pictures) shows the
// landscape sheet, and the caption gives the paper's size.
TEST_F(BasicsPageTest, LandscapeA3ShowsTheLandscapeSheetAndItsSize) {
  HMODULE images = solidimages::LoadSolidImageLibrary();
  ASSERT_NE(images, nullptr);
  SetImageResourceModule(images);
  Dev()->nOrientation = 1;
  Dev()->nPaperSize = 9;
  HWND page = Open();
  const auto dir = tn47test::DriverDir().parent_path() / "pictures";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(automation::SaveWindowPicture(page, dir / "basics_fixture_portrait.png"));
  const solidimages::Pixels portrait = solidimages::ReadPng((dir / "basics_fixture_portrait.png").string());
  ASSERT_TRUE(automation::Click(Item(page, 1023)));
  ASSERT_TRUE(Choose(page, 1000, u"A3"));
  automation::Pump();
  ASSERT_TRUE(automation::SaveWindowPicture(page, dir / "basics_fixture_landscape.png"));
  const solidimages::Pixels landscape = solidimages::ReadPng((dir / "basics_fixture_landscape.png").string());
  EXPECT_FALSE(portrait.Has(215));
  EXPECT_TRUE(landscape.Has(215));
  WCHAR line1[600] = {}, line2[600] = {};
  PaperCaptionLines(&page_, Dev(), line1, line2);
  const std::u16string caption = reinterpret_cast<const char16_t*>(line1);
  EXPECT_NE(caption.find(u"(297x420mm)"), std::u16string::npos) << platform::WideToUtf8(caption);
  DestroyWindow(sheet_);
  sheet_ = nullptr;
  SetImageResourceModule(nullptr);
  FreeLibrary(images);
}

}  // namespace
