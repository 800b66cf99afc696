// The Stamp/Composition page's larger layouts (104 and 204) on a document sheet: the buttons that open the
// header/footer, date and page, and numbering dialogs, the header/footer choices merged from the device's
// answer, and overlay kind 2 (which the tests set: no description gives it) with its mode combo, summary,
// leave check and automatic read of the device overlays.
#include <automation/pictures.h>

#include <cstring>
#include <filesystem>

#include "../pages/document_page_fixture.h"
#include "device_overlay_rows.h"
#include "form_lists.h"
#include "sheet_defaults.h"
#include "stamp_layout_fixture.h"
#include "stamp_page.h"

namespace fs = std::filesystem;
namespace step = automation::step;

namespace {

constexpr int kModeCombo = 3104, kSummary = 3106, kHeaderFooterCombo = 2116;

class StampLayoutPage : public pagestest::DocumentPageTest {
 protected:
  void SetUp() override {
    DocumentPageTest::SetUp();
    Start(enginetest::SampleDescriptionSource());
    RawOnlyPrinter();
    LoadDateTimeFormatNames(ModelFile());
    layouttest::LoadStampLayoutSections(ModelFile(), Desc()->DateTimePage_DlgType);
    LoadDescList(ModelFile(), "Overlay_Switch");
  }
  void TearDown() override {
    automation::ClearDialogScripts();
    if (sheet_) DestroyWindow(sheet_);
    sheet_ = nullptr;
    if (SheetUiState* ui = Ui()) {
      if (ui->OverlayFormList && ui->nOverlayFormListKind != 0)
        FreeFormFileList(static_cast<FormFileList*>(ui->OverlayFormList));
      ui->OverlayFormList = nullptr;
      LocalFree(ui->pSharedWmkList), LocalFree(ui->pPrivateWmkList), LocalFree(ui->pWmkOrder);
      ui->pSharedWmkList = nullptr, ui->pPrivateWmkList = nullptr, ui->pWmkOrder = nullptr;
      ui->nSharedWmkCount = ui->nPrivateWmkCount = ui->nWmkOrderCount = 0;
      ui->dwSheetListsLoaded = 0;
    }
    ResetStampLayoutTables();
    ResetHeaderFooterChoices();
    DocumentPageTest::TearDown();
  }
  SheetUiState* Ui() { return GetSheetUiState(&page_); }
  DevOverlayList* OvlList() { return reinterpret_cast<DevOverlayList*>(Ui()->OverlayList); }
  HWND Open(int templateId) { return OpenPage(templateId, Prc_DocWOProc); }
  // The device's overlays: Logo at 5; the list read.
  void DeviceOverlays() {
    std::memset(Ui()->OverlayList, 0, sizeof(Ui()->OverlayList));
    DevOverlayEntry& e = OvlList()->entries[0];
    e.number = 5;
    e.valid = 1;
    layouttest::Put(e.name, sizeof(e.name), "Logo");
    OvlList()->count = 1;
    Ui()->bOverlayRead = 1;
  }
  static void Picture(HWND w, const char* name) {
    const fs::path dir = tn47test::DriverDir().parent_path() / "pictures";
    fs::create_directories(dir);
    automation::SaveWindowPicture(w, dir / name);
  }
};

TEST_F(StampLayoutPage, LargerLayoutsOpenTheirDialogs) {
  for (int templateId : {104, 204}) {
    Dev()->bHeadFooter = 1;
    Dev()->DateTimePageNo.bDateTime = 1;
    Dev()->bNumbering = 1;
    HWND page = Open(templateId);
    Picture(sheet_, templateId == 104 ? "stamp_page_104.png" : "stamp_page_204.png");
    struct Button {
      int id, dialogTemplate;
    } buttons[] = {{1162, 185}, {2115, 191}, {2339, 193}};
    for (const Button& b : buttons) {
      std::u16string caption;
      automation::ScriptDialog(static_cast<WORD>(b.dialogTemplate), {step::Do([&](HWND d) {
                                                                       WCHAR text[64] = {};
                                                                       GetWindowTextW(d, text, 64);
                                                                       caption = uilibtest::Wide(text);
                                                                     }),
                                                                     step::Click(IDCANCEL)});
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(b.id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(page, b.id)));
      EXPECT_FALSE(caption.empty()) << templateId << ": button " << b.id << " opened " << b.dialogTemplate;
    }
    DestroyWindow(sheet_);
    sheet_ = nullptr;
  }
}

TEST_F(StampLayoutPage, HeaderFooterChoicesShowTheDevicesNames) {
  std::memset(Ui()->HeaderFooterList, 0, sizeof(Ui()->HeaderFooterList));
  auto* list = reinterpret_cast<DevHeaderFooterList*>(Ui()->HeaderFooterList);
  layouttest::Put(list->entries[0].state, 34, "On");
  layouttest::Put(list->entries[0].name, 326, "Dept");
  list->count = 1;
  Ui()->bHeaderFooterRead = 1;
  Desc()->HeaderFooterNumberHF = 1;
  HWND page = Open(104);
  const auto items = automation::ComboItems(Item(page, kHeaderFooterCombo));
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[0], u"Dept") << "merged at the page's start";
  EXPECT_EQ(items[1], u"Header/Footer 2");
}

TEST_F(StampLayoutPage, DeviceOverlayKind) {
  Desc()->Overlay_DlgType = 2;
  DeviceOverlays();
  DeviceOverlayInfo& info = Dev()->DevOvlInfo;
  info = DeviceOverlayInfo{};
  info.DevOvlSurface.nDevOvlNo = 5;
  info.bDevOvlSurfacePrint = 0;
  info.bDevOvlBackPrint = 1;
  info.bDevOvlSameSurface = 1;
  info.DevOvlBack.nDevOvlNo = 9;
  Dev()->nOverlay_Switch_op = 3;
  HWND page = Open(104);
  EXPECT_EQ(SelectedValue(page, kModeCombo), 3);
  EXPECT_EQ(automation::Text(Item(page, kSummary)), u"Front\r\n  ---\r\nBack\r\n  *Logo");
  EXPECT_TRUE(IsWindowVisible(Item(page, kSummary)));
  Picture(sheet_, "stamp_page_104_device_overlays.png");

  // Host print without a form: the page is kept with the warning.
  automation::ChooseComboItem(Item(page, kModeCombo), 2);
  ASSERT_EQ(Dev()->nOverlay_Switch_op, 2);
  EXPECT_EQ(Leave(page), 1);
  const auto boxes = automation::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, Pool(kMessageStr, 7));

  // Back to device print with automatic acquisition and no list read: the reader runs (no device here, so the
  // rows are reset and the list stays unread).
  Ui()->bOverlayRead = 0;
  DevOpt()->AutoAcquisition = 1;
  automation::ChooseComboItem(Item(page, kModeCombo), 3);
  EXPECT_EQ(Dev()->nOverlay_Switch_op, 3);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(DevOverlayRowOf(&page_, 5)->szPaper)), u"Unknown");
  EXPECT_EQ(automation::Text(Item(page, kSummary)), u"Front\r\n  ---\r\nBack\r\n  Overlay 5");
}

// Overlay kind 2: Default puts the default mode back into the settings and shows it in the mode combo.
TEST_F(StampLayoutPage, DefaultShowsTheDefaultDeviceOverlayMode) {
  Desc()->Overlay_DlgType = 2;
  DeviceOverlays();
  const OEMDEV* defaults = LoadSheetDefaultOEMDEV(&page_);
  ASSERT_NE(defaults, nullptr);
  const int32_t wanted = defaults->nOverlay_Switch_op;
  Dev()->nOverlay_Switch_op = static_cast<uint8_t>(wanted == 3 ? 0 : 3);
  HWND page = Open(104);
  ASSERT_NE(SelectedValue(page, kModeCombo), wanted);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(1032, BN_CLICKED), reinterpret_cast<LPARAM>(Item(page, 1032)));
  EXPECT_EQ(Dev()->nOverlay_Switch_op, wanted);
  EXPECT_EQ(SelectedValue(page, kModeCombo), wanted);
}

// Overlay kind 2's enable rules by mode: the summary takes the form list's place for no setting and device
// print; the form list serves host creation (disabled) and host print; the overlay information button serves
// both print modes. Each mode is chosen in combo 3104, as the user chooses it. (Host print of two forms needs
// form files: without them the form list drops the two-form choice.)
TEST_F(StampLayoutPage, DeviceOverlayModesShowAndEnableTheirControls) {
  constexpr int kForms = 1326, kInfo = 3107;
  Desc()->Overlay_DlgType = 2;
  DeviceOverlays();
  struct State {
    bool summaryShown, summaryEnabled, formsShown, formsEnabled, infoEnabled;
  };
  struct Case {
    uint8_t mode;
    State expected;
  } cases[] = {
      {0, {true, false, false, false, false}},
      {1, {false, false, true, false, false}},
      {2, {false, false, true, true, true}},
      {3, {true, true, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode});
    // Opened without a mode (host print without a form file would be switched off at the start), then the
    // user's choice.
    Dev()->nOverlay_Switch_op = 0;
    Dev()->bEnable2p = 0;
    HWND page = Open(104);
    if (c.mode != 0) {
      ASSERT_TRUE(automation::ChooseComboItem(Item(page, kModeCombo), c.mode));
    }
    ASSERT_EQ(Dev()->nOverlay_Switch_op, c.mode);
    auto shown = [&](int id) { return IsWindowVisible(Item(page, id)) != FALSE; };
    auto enabled = [&](int id) { return IsWindowEnabled(Item(page, id)) != FALSE; };
    const State state{shown(kSummary), enabled(kSummary), shown(kForms), enabled(kForms), enabled(kInfo)};
    EXPECT_EQ(state.summaryShown, c.expected.summaryShown);
    EXPECT_EQ(state.summaryEnabled, c.expected.summaryEnabled);
    EXPECT_EQ(state.formsShown, c.expected.formsShown);
    EXPECT_EQ(state.formsEnabled, c.expected.formsEnabled);
    EXPECT_EQ(state.infoEnabled, c.expected.infoEnabled);
    if (c.expected.summaryShown) {
      RECT summary{}, forms{};
      GetWindowRect(Item(page, kSummary), &summary);
      GetWindowRect(Item(page, kForms), &forms);
      EXPECT_TRUE(EqualRect(&summary, &forms)) << "the summary stands in the form list's place";
    }
    DestroyWindow(sheet_);
    sheet_ = nullptr;
  }
}

}  // namespace
