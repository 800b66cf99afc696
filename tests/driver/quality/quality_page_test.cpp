// The Quality page in a headless sheet of its own over a hosted document context with the host's option items
// and driver services (which record DrvUpdateUISetting): the colour matching and the ICM item, the resolution
// with the host's print-quality item and the watermark sizes, the forced full colour warning, Default, the
// read-only sheet, the layout without a Setting... button, the edge strength rule, and a window that holds
// only some of the page's controls (My Tab).
#include "quality_page.h"

#include <platform/modal_hooks.h>

#include <cstring>
#include <set>

#include "../constraints/check_fixture.h"
#include "device_library_binding.h"
#include "modal_dialogs.h"
#include "my_tab_model.h"
#include "sheet_defaults.h"
#include "static_option_tables.h"
#include "ui_host.h"

using namespace checktest;

namespace {

constexpr int kQualityReadOnly[] = {1236, 1123, 1130, 1131, 1132, 1133, 1134, 1292, 1060, 1061, 1832, 1833,
                                    1834, 1835, 2355, 2356, 1019, 1028, 1165, 1013, 1304, 1307, 1298, 1310,
                                    1009, 2256, 2258, 1299, 3156, 3157, 3158, 1300, 1129, 1032};

// The sample model with a ForcedFullColor row in its colour modes.
std::string ForcedFullColorModel() {
  std::string s = enginetest::SampleDescriptionSource();
  const std::string head = "[SelectColor] options r148\n";
  s.insert(s.find(head) + head.size(), "option ForcedFullColor\n  name = \"Forced Full Color\"\n  value = 3\n");
  return s;
}

class QualityPageTest : public CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    UnbindDeviceDependentLibrary();
    const std::u16string dlg = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELS.DLL").string());
    resources_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(dlg.c_str()));
    ASSERT_NE(resources_, nullptr);
    SetDialogResourceModule(resources_);
    HostItems();
  }
  void TearDown() override {
    if (sheet_) DestroyWindow(sheet_);
    sheet_ = nullptr;
    FreeMyTabState(&page_);
    SetDialogResourceModule(nullptr);
    if (resources_) FreeLibrary(resources_);
    if (Doc()) Doc()->pDriverUI = nullptr;
    CheckTest::TearDown();
  }
  // The host's standard document items and its driver services, as the plug-in hands them to the pages.
  void HostItems() {
    tn47host::AddStandardDocItems(items_);
    publicDm_ = DEVMODEW{};
    publicDm_.dmSize = sizeof(DEVMODEW);
    publicDm_.dmFields = DM_PRINTQUALITY | DM_YRESOLUTION;
    publicDm_.dmPrintQuality = publicDm_.dmYResolution = 600;
    cuip_ = OEMCUIPPARAM{};
    cuip_.pDrvOptItems = items_.hostItems.data();
    cuip_.cDrvOptItems = static_cast<DWORD>(items_.hostItems.size());
    cuip_.pPublicDM = &publicDm_;
    Doc()->pOemCUIPParam = &cuip_;
    Doc()->pDriverUI = &driverUI_;
  }
  // Opens the page in a modeless sheet; returns the page window.
  HWND Open() { return OpenPageInSheet(resources_, 105, Prc_DocQualityProc, page_.lParam, &psp_, &sheet_); }
  HWND Item(HWND page, int id) { return GetDlgItem(page, id); }
  // The index of the row with that keyword in a combo or list of the page.
  int IndexOf(HWND page, int id, const char* keyword, bool list) {
    HWND c = Item(page, id);
    const LRESULT n = SendMessageW(c, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      auto* row =
          reinterpret_cast<const OptionItemHead*>(SendMessageW(c, list ? LB_GETITEMDATA : CB_GETITEMDATA, i, 0));
      if (row && std::strcmp(row->szKeyword, keyword) == 0) return static_cast<int>(i);
    }
    ADD_FAILURE() << keyword << " not in " << id;
    return -1;
  }
  bool ChooseRow(HWND page, int id, const char* keyword) {
    const bool list = id == 1028;
    const int i = IndexOf(page, id, keyword, list);
    return i >= 0 &&
           (list ? automation::ChooseListItem(Item(page, id), i) : automation::ChooseComboItem(Item(page, id), i));
  }
  // The selection the last DrvUpdateUISetting of the item with that public id reported, or -1.
  LONG LastUpdate(BYTE pubId) {
    LONG sel = -1;
    for (const tn47host::UiSettingUpdate& u : driverUI_.updates)
      if (u.dmPubId == pubId) sel = u.sel;
    return sel;
  }
  // The selections every DrvUpdateUISetting of the item reported, in order.
  std::vector<LONG> Updates(BYTE pubId) {
    std::vector<LONG> sels;
    for (const tn47host::UiSettingUpdate& u : driverUI_.updates)
      if (u.dmPubId == pubId) sels.push_back(u.sel);
    return sels;
  }
  int ForcedWarnings() {
    int n = 0;
    for (const auto& box : automation::MessageBoxes())
      if (box.caption == Pool(kMessageStr, 7) && box.text == Pool(kMessageStr, 446)) ++n;
    return n;
  }

  HMODULE resources_ = nullptr;
  HWND sheet_ = nullptr;
  PROPSHEETPAGEW psp_{};
  tn47host::HostItemSet items_;
  tn47host::HostDriverUI driverUI_;
  OEMCUIPPARAM cuip_{};
  DEVMODEW publicDm_{};
};

TEST_F(QualityPageTest, TheColourMatchingKeepsTheIcmMethodAndTheHostItemInStep) {
  struct Case {
    const char* matching;
    uint8_t methodBefore;
    uint8_t match, method;
    LONG itemSel;
  };
  const Case cases[] = {
      {"Color_ICM", 1, 7, 2, 1},    // "none" becomes "by the host"
      {"Color_ICM", 3, 7, 3, 2},    // another method stays
      {"Color_Photo", 2, 2, 1, 0},  // every other matching: none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matching);
    Dev()->nColorMatch = 0;
    Dev()->ColorICM.nMethod = c.methodBefore;
    HWND page = Open();
    driverUI_.updates.clear();
    ASSERT_TRUE(ChooseRow(page, 1028, c.matching));
    EXPECT_EQ(Dev()->nColorMatch, c.match);
    EXPECT_EQ(Dev()->ColorICM.nMethod, c.method);
    // The page reports the method to the host with its read of the list; the check that follows pushes the
    // sheet's settings again and leaves the method item at 0 (the plug-in's merge takes the OEMDEV's method).
    const std::vector<LONG> sels = Updates(DMPUB_ICMMETHOD);
    ASSERT_GE(sels.size(), 2u);
    EXPECT_EQ(sels[0], c.itemSel);
    EXPECT_EQ(IsWindowEnabled(Item(page, 1007)) != 0, c.match == 7) << "Setting... follows the matching";
    DestroyWindow(sheet_);
    sheet_ = nullptr;
  }
}

TEST_F(QualityPageTest, ResolutionSetsTheDerivedFieldsTheHostAndTheWatermarkSizes) {
  Dev()->bWmk = 0;
  Dev()->WmkInfo.wSize = 48;
  Desc()->FontCheckState1 = 1200;
  Desc()->FontCheckState2 = 30;
  HWND page = Open();
  driverUI_.updates.clear();
  ASSERT_TRUE(automation::ChooseComboText(Item(page, 1013), u"1200 x 1200 dpi"));
  EXPECT_EQ(Dev()->byResolution, 1);
  EXPECT_EQ(Dev()->nResoH, 1200);
  EXPECT_EQ(Dev()->nResoV, 1200);
  EXPECT_EQ(Dev()->nBitsPixel, 24);
  EXPECT_EQ(publicDm_.dmPrintQuality, 1200);
  EXPECT_EQ(publicDm_.dmYResolution, 1200);
  EXPECT_EQ(LastUpdate(DMPUB_PRINTQUALITY), 1);
  for (uint16_t size : ui()->WatermarkSizeTable) EXPECT_EQ(size, 48);
  EXPECT_EQ(Desc()->FontCheckState1, 1200) << "the notice is left as it was";
  EXPECT_EQ(Desc()->FontCheckState2, 30);
}

TEST_F(QualityPageTest, AStaleResolutionItemChangesNothing) {
  HWND page = Open();
  HWND combo = Item(page, 1013);
  // An item whose row names no resolution of the model.
  static ResolutionItem stray{};
  stray.nSize = sizeof(ResolutionItem);
  std::strcpy(stray.szKeyword, "Res9600");
  stray.nValue = 9;
  const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"9600 dpi"));
  SendMessageW(combo, CB_SETITEMDATA, at, reinterpret_cast<LPARAM>(&stray));
  ASSERT_TRUE(automation::ChooseComboItem(combo, static_cast<int>(at)));
  EXPECT_EQ(Dev()->byResolution, 0);
  EXPECT_EQ(Dev()->nResoH, 600);
}

TEST_F(QualityPageTest, ForcedFullColorWarnsAfterTheCheckUnlessRefused) {
  Model(ForcedFullColorModel());
  HostItems();
  struct Case {
    uint8_t before;
    bool refuse;
    int warnings;
    uint8_t after;
  };
  const Case cases[] = {{0, false, 1, 3}, {3, false, 1, 3}, {0, true, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before * 10 + c.refuse);
    automation::ResetDialogAutomation();
    if (c.refuse)
      Rules(
          "rule prohibit\n  target SelectColor\n  value SelectColor ForcedFullColor\n  if PaperSize = A4\n"
          "  expr 0 end\n  action prohibit-message 33\n");
    Dev()->nColorMode = c.before;
    HWND page = Open();
    ASSERT_TRUE(ChooseRow(page, 1833, "ForcedFullColor"));
    EXPECT_EQ(ForcedWarnings(), c.warnings);
    EXPECT_EQ(Dev()->nColorMode, c.after);
    HWND combo = Item(page, 1833);
    auto* row = reinterpret_cast<const OptionItemHead*>(
        SendMessageW(combo, CB_GETITEMDATA, SendMessageW(combo, CB_GETCURSEL, 0, 0), 0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->nValue, c.after) << "the combo shows the stored mode";
    DestroyWindow(sheet_);
    sheet_ = nullptr;
  }
}

TEST_F(QualityPageTest, DefaultKeepsAFixedColourModeAndResetsTheColourDetails) {
  ui()->FixSettings.nCount = 1;
  std::strcpy(ui()->FixSettings.Entries[0].szKeyword, "SelectColor");
  std::strcpy(ui()->FixSettings.Entries[0].szValue, "Grayscale");
  Dev()->nColorMode = 1;
  HWND page = Open();
  const OEMDEV& def = *LoadSheetDefaultOEMDEV(&page_);
  ASSERT_EQ(def.nColorMode, 0);
  Dev()->nColorMatch = 2;
  std::memset(&Dev()->ColorImage, 0x5A, sizeof(Dev()->ColorImage));
  Dev()->ColorICM = {3, 4};
  Dev()->nImageRGBColor = 77;
  std::memset(&Dev()->SimProfile, 0x11, sizeof(Dev()->SimProfile));
  Dev()->nSimCMYKGray = 9;
  Dev()->nMonoBrightness = 25;  // the Color Adjustment dialog's own Default resets it
  ASSERT_TRUE(automation::Click(Item(page, 1032)));
  EXPECT_EQ(Dev()->nColorMode, 1);
  EXPECT_EQ(Dev()->nColorMatch, def.nColorMatch);
  EXPECT_EQ(std::memcmp(&Dev()->ColorImage, &def.ColorImage, sizeof(def.ColorImage)), 0);
  EXPECT_EQ(Dev()->ColorICM.nMethod, def.ColorICM.nMethod);
  EXPECT_EQ(Dev()->ColorICM.nIntent, def.ColorICM.nIntent);
  EXPECT_EQ(Dev()->nImageRGBColor, def.nImageRGBColor);
  EXPECT_EQ(std::memcmp(&Dev()->SimProfile, &def.SimProfile, sizeof(def.SimProfile)), 0);
  EXPECT_EQ(Dev()->nSimCMYKGray, def.nSimCMYKGray);
  EXPECT_EQ(Dev()->nMonoBrightness, 25);
}

TEST_F(QualityPageTest, AReadOnlySheetDisablesItsControlsButTheDialogsStillOpen) {
  Doc()->pOemUIPSParam->dwFlags |= DM_NOPERMISSION;
  Dev()->nColorMatch = 7;
  HWND page = Open();
  for (int id : kQualityReadOnly)
    if (HWND c = Item(page, id)) {
      EXPECT_FALSE(IsWindowEnabled(c)) << id;
    }
  std::vector<HWND> opened;
  for (WORD id : {129, 197, 121})
    automation::ScriptDialog(
        id, {automation::step::Do([&](HWND d) { opened.push_back(d); }), automation::step::Click(IDCANCEL)});
  for (int button : {1007, 1295, 1301}) {
    SCOPED_TRACE(button);
    const size_t before = opened.size();
    ASSERT_TRUE(IsWindowEnabled(Item(page, button)));
    ASSERT_TRUE(automation::Click(Item(page, button)));
    EXPECT_EQ(opened.size(), before + 1);
  }
  EXPECT_TRUE(automation::ModalErrors().empty());
}

TEST_F(QualityPageTest, WithoutIcmAndCustomRowsTheMatchingListTakesTheButtonsPlace) {
  // The template's own places.
  HWND host = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 700, 500, nullptr, nullptr, nullptr, nullptr);
  HWND plain = CreateDialogParamW(resources_, MAKEINTRESOURCEW(105), host, EmptyDialogProc, 0);
  ASSERT_NE(plain, nullptr);
  auto rectOf = [](HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<LPPOINT>(&r), 2);
    return r;
  };
  const int dy = rectOf(plain, 1007).bottom - rectOf(plain, 1028).bottom;
  std::vector<RECT> before;
  for (int id : {1019, 1028}) before.push_back(rectOf(plain, id));
  DestroyWindow(plain);
  DestroyWindow(host);
  ASSERT_GT(dy, 0);

  OptionItem* rows = GetDescLists().colorSetting;
  std::vector<OptionItem> kept;
  for (OptionItem* r = rows; r->szKeyword[0]; ++r)
    if (std::strcmp(r->szKeyword, "Color_ICM") != 0 && std::strcmp(r->szKeyword, "Color_Custom") != 0)
      kept.push_back(*r);
  std::vector<OptionItem> saved(rows, rows + 10);
  for (size_t i = 0; i < 10; ++i) rows[i] = i < kept.size() ? kept[i] : OptionItem{};
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(Item(page, 1028), nullptr);
  for (int id : {1007, 1119}) EXPECT_FALSE(IsWindowVisible(Item(page, id))) << id;
  int i = 0;
  for (int id : {1019, 1028}) {  // (the note mark 1117 is placed by the marks themselves)
    const RECT r = rectOf(page, id);
    EXPECT_EQ(r.top, before[i].top + dy) << id;
    EXPECT_EQ(r.left, before[i].left) << id;
    ++i;
  }
  std::copy(saved.begin(), saved.end(), rows);
}

TEST_F(QualityPageTest, AnEdgeListOfOneRowStaysDisabled) {
  Desc()->EdgeType = 1;
  Desc()->EdgeType_op = 1;
  auto* edges = static_cast<OptionItem*>(FindStaticOptionTable("EdgeType_op"));
  ASSERT_NE(edges, nullptr);
  const OptionItem second = edges[1];
  edges[1].szKeyword[0] = 0;  // one row
  Dev()->bEdgeType = 1;
  HWND page = Open();
  EXPECT_TRUE(IsWindowVisible(Item(page, 2348)));
  EXPECT_EQ(SendMessageW(Item(page, 2348), CB_GETCOUNT, 0, 0), 1);
  EXPECT_FALSE(IsWindowEnabled(Item(page, 2348)));
  edges[1] = second;
}

TEST_F(QualityPageTest, AWindowWithSomeOfTheControlsGetsOnlyThose) {
  // A My Tab page holding the resolution group and the separation box (clones of the page's controls).
  HWND window = Page({{u"COMBOBOX", 1013, WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 80, 60, u""},
                      {u"BUTTON", 1310, WS_VISIBLE | BS_AUTOCHECKBOX, 10, 30, 80, 12, u"Separation"}},
                     800);
  ShowWindow(window, SW_SHOW);
  Desc()->ColorSeparation = 1;
  Dev()->nColorMode = 1;
  UpdateQualityPageControls(window, &page_);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, 1310))) << "no separation in grayscale";
  Dev()->nColorMode = 0;
  UpdateQualityPageControls(window, &page_);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, 1310)));

  FillQualityLists(window, &page_);
  HWND combo = GetDlgItem(window, 1013);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  ASSERT_TRUE(automation::ChooseComboText(combo, u"1200 x 1200 dpi"));
  // My Tab hands the clone's notification to the page's procedure.
  EXPECT_EQ(Prc_DocQualityProc(window, WM_COMMAND, MAKEWPARAM(1013, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo)), 1);
  EXPECT_EQ(Dev()->byResolution, 1);
  EXPECT_EQ(Dev()->nResoV, 1200);
}

TEST_F(QualityPageTest, TheEmptyProcedureAnswersNothing) {
  for (auto proc : {Prc_DocFaxProc, Prc_DocCoverPageProc_T2, Prc_DocCoverPageProc_T3, Prc_DocFinishingProc_T2,
                    Prc_DocQualityMonoProc, Prc_DocQualityPrnMonoProc, SetChildInfo, FPB_Request_Abbr})
    EXPECT_EQ(proc(nullptr, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&page_)), 0);
  // My Tab forwards to the page through the page table.
  const DocumentPageRow* rows = DocumentPageTable();
  const int row = FindDocumentPageRow(105);
  ASSERT_GE(row, 0);
  EXPECT_EQ(rows[row].pfnPageProc, reinterpret_cast<DLGPROC>(&Prc_DocQualityProc));
  ASSERT_NE(rows[row].pDispStrings, nullptr);
  EXPECT_EQ(rows[row].pDispStrings[0].nCtrlId[0], 105);
}

}  // namespace
