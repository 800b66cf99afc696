// The Quality page's dialogs opened as the page opens them (MyDialogBox with the sheet's page record) over a
// hosted document context with the host's items, and over the stand-alone context: the ICM Setting dialog,
// the Color Adjustment dialog and the Font Setting dialog with the font-list library's stand-in and variants.
#include <platform/font_control.h>
#include <platform/modal_hooks.h>

#include <cstring>
#include <filesystem>

#include "../constraints/check_fixture.h"
#include "color_adjustment_dialog.h"
#include "device_library_binding.h"
#include "font_setting_dialog.h"
#include "icm_setting_dialog.h"
#include "modal_dialogs.h"
#include "quality_page.h"
#include "sheet_defaults.h"
#include "static_option_tables.h"
#include "ui_host.h"

using namespace checktest;
namespace step = automation::step;

namespace {

// Shared fixture for the dialog tests. SetUp loads the dialog templates and ties a set of host
// items and a recording driver service to the document context. Run plays scripted user steps in a
// modal dialog, and the Updates helpers then read back what the dialog reported to the host. The
// context holds pointers into the fixture's members, so TearDown has to cut the driver service
// loose before they die.
class QualityDialogTest : public CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    UnbindDeviceDependentLibrary();
    const std::u16string dlg = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELS.DLL").string());
    resources_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(dlg.c_str()));
    ASSERT_NE(resources_, nullptr);
    SetDialogResourceModule(resources_);
    tn47host::AddStandardDocItems(items_);
    // The context gets a raw pointer into the hostItems vector, so items must be added before this
    // line; growing the vector later could move its buffer and leave the pointer dangling.
    cuip_.pDrvOptItems = items_.hostItems.data();
    cuip_.cDrvOptItems = static_cast<DWORD>(items_.hostItems.size());
    Doc()->pOemCUIPParam = &cuip_;
    Doc()->pDriverUI = &driverUI_;
    platform::ResetSystemFacts();
  }
  void TearDown() override {
    automation::ClearDialogScripts();
    // The module is withdrawn before FreeLibrary so that the dialog code does not keep a handle to
    // an unloaded library.
    SetDialogResourceModule(nullptr);
    if (resources_) FreeLibrary(resources_);
    if (Doc()) Doc()->pDriverUI = nullptr;
    platform::ResetSystemFacts();
    CheckTest::TearDown();
  }
  // Runs a dialog as the page does, the user playing steps; the dialog's result.
  INT_PTR Run(WORD templateId, DLGPROC proc, std::vector<automation::DialogStep> steps,
              LPCPROPSHEETPAGEW sheet = nullptr) {
    // The script has to be registered first because MyDialogBox is modal and returns after the
    // dialog has closed. For the same reason each step list ends with a click that closes the
    // dialog.
    automation::ScriptDialog(templateId, std::move(steps));
    return MyDialogBox(resources_, nullptr, templateId, proc, reinterpret_cast<LPARAM>(sheet ? sheet : &page_));
  }
  // The stand-alone context's page record.
  LPCPROPSHEETPAGEW Standalone() {
    // The record is a fixture member because the dialog reads it through the returned pointer. Its
    // lParam leads to the stand-alone context instead of the hosted one in page_.
    standalone_ = PROPSHEETPAGEW{};
    standalone_.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
    return &standalone_;
  }
  // Returns the selections reported for one public id, oldest first. Updates whose name is a real
  // string are left out; those with no name or with a resource id as name are kept.
  std::vector<LONG> Updates(BYTE pubId) {
    std::vector<LONG> sels;
    for (const tn47host::UiSettingUpdate& u : driverUI_.updates)
      if (u.dmPubId == pubId && !(u.name && !IsHostResourceId(u.name))) sels.push_back(u.sel);
    return sels;
  }
  // Finds items by the resource id carried in the low 16 bits of the name pointer.
  // IsHostResourceId must come first, otherwise the low half of an ordinary string address could
  // match the id by chance.
  std::vector<LONG> UpdatesOfName(WORD resource) {
    std::vector<LONG> sels;
    for (const tn47host::UiSettingUpdate& u : driverUI_.updates)
      if (u.name && IsHostResourceId(u.name) && (reinterpret_cast<ULONG_PTR>(u.name) & 0xFFFF) == resource)
        sels.push_back(u.sel);
    return sels;
  }
  static bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }

  HMODULE resources_ = nullptr;
  tn47host::HostItemSet items_;
  tn47host::HostDriverUI driverUI_;
  OEMCUIPPARAM cuip_{};
  PROPSHEETPAGEW standalone_{};
};

// ---- ICM Setting ----

TEST_F(QualityDialogTest, IcmOkStoresTheButtonsAndTellsTheHost) {
  struct Case {
    uint8_t method, intent;
    std::vector<int> clicks;
    uint8_t storedMethod, storedIntent;
  };
  // Each row gives the stored method and intent, the buttons clicked before OK and the values
  // expected afterwards. The first row clicks nothing, so its change from method 1 to 2 comes from
  // opening the dialog and pressing OK.
  const Case cases[] = {
      {1, 1, {}, 2, 1},      // "none" opens as the host system and is stored as such
      {2, 1, {1361}, 2, 4},  // intent Match
      {2, 2, {1359}, 2, 1},  // intent Graphics
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method * 10 + c.intent);
    Dev()->ColorICM = {c.method, c.intent};
    // Earlier cases' updates are dropped, so that back() below can come from this case alone.
    driverUI_.updates.clear();
    bool hostChecked = false;
    // The host button is read as the first step, before a click can change it; once Run returns
    // the window is gone.
    std::vector<automation::DialogStep> steps{step::Do([&](HWND d) { hostChecked = Checked(d, 1355); })};
    for (int id : c.clicks) steps.push_back(step::Click(id));
    steps.push_back(step::Click(IDOK));
    EXPECT_EQ(Run(129, IcmSettingDlgProc, steps), IDOK);
    EXPECT_TRUE(hostChecked);
    EXPECT_EQ(Dev()->ColorICM.nMethod, c.storedMethod);
    EXPECT_EQ(Dev()->ColorICM.nIntent, c.storedIntent);
    // OK reports both after the dialog's own checks pushed the sheet's items.
    ASSERT_FALSE(Updates(DMPUB_ICMMETHOD).empty());
    // Stored values count from 1 and host selections from 0: method 2 is reported as 1 and intent
    // 4 as 3. The last update is compared because earlier ones come from the sheet's items being
    // pushed.
    EXPECT_EQ(Updates(DMPUB_ICMMETHOD).back(), c.storedMethod - 1);
    EXPECT_EQ(Updates(DMPUB_ICMINTENT).back(), c.storedIntent - 1);
  }
}

TEST_F(QualityDialogTest, IcmOnVistaAndLaterLeavesOnlyTheHostSelectable) {
  struct Case {
    DWORD major, minor;
    bool printerEnabled;
  };
  // Version 6.1 stands for Vista and later, 5.1 for the systems before it. TearDown resets the
  // system facts, so the faked version does not reach other tests.
  for (const Case& c : {Case{6, 1, false}, Case{5, 1, true}}) {
    SCOPED_TRACE(c.major);
    ASSERT_TRUE(platform::SetOsVersion(c.major, c.minor, 2600));
    // Method 3 is the one button 1356 shows. Under 6.1 that button must be checked and disabled at
    // once: a stored choice stays visible although the user can no longer pick it.
    Dev()->ColorICM = {3, 1};
    bool printerChecked = false, printerEnabled = false, calibrationEnabled = false, hostEnabled = false;
    Run(129, IcmSettingDlgProc,
        {step::Do([&](HWND d) {
           printerChecked = Checked(d, 1356);
           printerEnabled = IsWindowEnabled(GetDlgItem(d, 1356));
           calibrationEnabled = IsWindowEnabled(GetDlgItem(d, 1357));
           hostEnabled = IsWindowEnabled(GetDlgItem(d, 1355));
         }),
         step::Click(IDCANCEL)});
    EXPECT_TRUE(printerChecked);
    EXPECT_EQ(printerEnabled, c.printerEnabled);
    EXPECT_EQ(calibrationEnabled, c.printerEnabled);
    EXPECT_TRUE(hostEnabled);
  }
}

TEST_F(QualityDialogTest, IcmCancelAfterDefaultRestoresBothFields) {
  const OEMDEV* def = LoadSheetDefaultOEMDEV(&page_);
  ASSERT_NE(def, nullptr);
  Dev()->ColorICM = {4, 3};
  // Precondition of the test: if the default intent were also 3, the field would look restored
  // even if Cancel did nothing.
  ASSERT_NE(def->ColorICM.nIntent, 3);
  uint8_t afterDefault[2] = {};
  size_t updatesBeforeCancel = 0;
  // Default (1032) writes to the settings while the dialog is still open, so its effect is
  // captured between the two clicks; after Cancel the old 4 and 3 are back.
  EXPECT_EQ(Run(129, IcmSettingDlgProc,
                {step::Click(1032), step::Do([&](HWND) {
                   afterDefault[0] = Dev()->ColorICM.nMethod;
                   afterDefault[1] = Dev()->ColorICM.nIntent;
                   updatesBeforeCancel = driverUI_.updates.size();
                 }),
                 step::Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_EQ(afterDefault[0], def->ColorICM.nMethod);
  EXPECT_EQ(afterDefault[1], def->ColorICM.nIntent);
  EXPECT_EQ(Dev()->ColorICM.nMethod, 4);
  EXPECT_EQ(Dev()->ColorICM.nIntent, 3);
  // Cancel restores the settings without sending further updates, so the count taken just before
  // it must not move.
  EXPECT_EQ(driverUI_.updates.size(), updatesBeforeCancel) << "Cancel leaves the host's items";
}

// ---- Color Adjustment ----

TEST_F(QualityDialogTest, BrightnessRangesAreNarrowedToFives) {
  struct Case {
    int32_t min, max, min5, max5;
  };
  // Both ends are rounded toward zero to a multiple of five, which keeps the result inside the
  // original range: -17 becomes -15, 9 becomes 5, and -4 becomes 0 rather than -5.
  for (const Case& c : {Case{-17, 17, -15, 15}, Case{-100, 100, -100, 100}, Case{-4, 9, 0, 5}}) {
    const StepRange r = NarrowToFives(c.min, c.max);
    EXPECT_EQ(r.min5, c.min5);
    EXPECT_EQ(r.max5, c.max5);
  }
  Desc()->BrightnessMin = -17;
  Desc()->BrightnessMax = 17;
  Dev()->nMonoBrightness = 0;
  LRESULT trackMin = 0, trackMax = 0, limit = 0;
  std::u16string minText, maxText;
  int upMin = 0, upMax = 0;
  Run(197, ColorAdjustmentDlgProc,
      {step::Do([&](HWND d) {
         trackMin = SendDlgItemMessageW(d, 1733, TBM_GETRANGEMIN, 0, 0);
         trackMax = SendDlgItemMessageW(d, 1733, TBM_GETRANGEMAX, 0, 0);
         SendDlgItemMessageW(d, 1454, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&upMin),
                             reinterpret_cast<LPARAM>(&upMax));
         limit = SendDlgItemMessageW(d, 1453, EM_GETLIMITTEXT, 0, 0);
         minText = automation::Text(GetDlgItem(d, 1456));
         maxText = automation::Text(GetDlgItem(d, 1457));
       }),
       step::Click(IDCANCEL)});
  // The trackbar counts in steps of five while the up-down control holds the value itself, so the
  // range -15 to 15 is -3 to 3 here.
  EXPECT_EQ(trackMin, -3);
  EXPECT_EQ(trackMax, 3);
  EXPECT_EQ(upMin, -15);
  EXPECT_EQ(upMax, 15);
  EXPECT_EQ(limit, 3);
  EXPECT_EQ(minText, u"-15");
  EXPECT_EQ(maxText, u"+15");
}

TEST_F(QualityDialogTest, TypedBrightnessIsStoredInStepsAndCheckedAtOk) {
  Desc()->BrightnessMin = -17;
  Desc()->BrightnessMax = 17;
  Dev()->nMonoBrightness = 0;
  // The starting values are ones the dialog cannot produce: -1 is no multiple of five and -9 lies
  // outside the track's -3 to 3. A step that never ran therefore fails the checks.
  int8_t afterSeven = -1, afterTwenty = -1;
  LRESULT trackAfterSeven = -9;
  HWND focusAfterOk = nullptr, edit = nullptr;
  bool openAfterOk = false;
  Run(197, ColorAdjustmentDlgProc,
      {step::Do([&](HWND d) {
         // A failing ASSERT inside a step leaves just that lambda, not the test.
         ASSERT_TRUE(automation::TypeText(GetDlgItem(d, 1453), u"7"));
         afterSeven = Dev()->nMonoBrightness;
         trackAfterSeven = SendDlgItemMessageW(d, 1733, TBM_GETPOS, 0, 0);
         // Pasted at once: the edit changes once, to 20.
         SetDlgItemTextW(d, 1453, WSTR("20"));
         afterTwenty = Dev()->nMonoBrightness;
       }),
       step::Click(IDOK), step::Do([&](HWND d) {
         // OK is refused while the edit holds 20, so the script continues in the same dialog,
         // records the focus and needs Cancel to end it.
         openAfterOk = IsWindow(d);
         focusAfterOk = GetFocus();
         edit = GetDlgItem(d, 1453);
       }),
       step::Click(IDCANCEL)});
  // 7 holds one whole step of five, so 5 is stored and the trackbar stands at 1.
  EXPECT_EQ(afterSeven, 5);
  EXPECT_EQ(trackAfterSeven, 1);
  EXPECT_EQ(afterTwenty, 5) << "20 is outside the range: nothing stored";
  EXPECT_TRUE(openAfterOk);
  EXPECT_EQ(focusAfterOk, edit);
  const auto boxes = automation::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, Pool(kMessageStr, 1));
  EXPECT_TRUE(boxes[0].text.starts_with(Pool(kMessageStr, 2))) << platform::WideToUtf8(boxes[0].text);
  EXPECT_NE(boxes[0].text.find(u"-15"), std::u16string::npos);
  // The leading space matters: a search for 15 alone would already be met by the -15 of the lower
  // bound.
  EXPECT_NE(boxes[0].text.find(u" 15"), std::u16string::npos);
}

TEST_F(QualityDialogTest, HostedShowsBrightnessAloneInAShorterDialog) {
  struct Seen {
    bool brightness = false, contrast = false, density = false;
    int height = 0;
  };
  // Builds a step that records visibility and height into the given Seen. The pointer is followed
  // while the dialog runs, so the target must outlive the Run call.
  auto look = [&](Seen* s) {
    return step::Do([s](HWND d) {
      s->brightness = IsWindowVisible(GetDlgItem(d, 1733));
      s->contrast = IsWindowVisible(GetDlgItem(d, 1734));
      s->density = IsWindowVisible(GetDlgItem(d, 2363));
      RECT r{};
      GetWindowRect(d, &r);
      s->height = r.bottom - r.top;
    });
  };
  Seen hosted, alone;
  Run(197, ColorAdjustmentDlgProc, {look(&hosted), step::Click(IDCANCEL)});
  Run(197, ColorAdjustmentDlgProc, {look(&alone), step::Click(IDCANCEL)}, Standalone());
  // The template's own height.
  HWND plain = CreateDialogParamW(resources_, MAKEINTRESOURCEW(197), nullptr, EmptyDialogProc, 0);
  ASSERT_NE(plain, nullptr);
  RECT r{};
  GetWindowRect(plain, &r);
  DestroyWindow(plain);
  EXPECT_TRUE(hosted.brightness);
  EXPECT_FALSE(hosted.contrast);
  EXPECT_FALSE(hosted.density);
  EXPECT_TRUE(alone.brightness);
  EXPECT_TRUE(alone.contrast);
  EXPECT_FALSE(alone.density);
  // Heights must fall in order: the template, then the stand-alone dialog without density, then
  // the hosted one without contrast as well.
  EXPECT_LT(alone.height, r.bottom - r.top);
  EXPECT_LT(hosted.height, alone.height);
}

TEST_F(QualityDialogTest, CancelAfterADragRestoresTheSettingsByteForByte) {
  Dev()->nMonoBrightness = -10;
  Dev()->nMonoContrast = 20;
  const OEMDEV before = *Dev();
  int8_t dragged = 0;
  EXPECT_EQ(Run(197, ColorAdjustmentDlgProc,
                {step::Do([&](HWND d) {
                   ASSERT_TRUE(automation::DragTrackbar(GetDlgItem(d, 1733), 4));
                   dragged = Dev()->nMonoBrightness;
                 }),
                 step::Click(IDCANCEL)}),
            IDCANCEL);
  // Four steps of five give 20. This proves the drag had reached the settings, without which the
  // comparison below would pass trivially.
  EXPECT_EQ(dragged, 20);
  EXPECT_EQ(std::memcmp(Dev(), &before, sizeof(OEMDEV)), 0);
}

// ---- Font Setting ----

std::u16string VariantPath(const char* name) {
  // The path is only put together, not checked, which lets the missing.DLL case use it too.
  return platform::Utf8ToWide((std::filesystem::path(FONTLIST_VARIANTS_DIR) / name).string());
}

TEST_F(QualityDialogTest, PrinterFontsAreReadBounded) {
  struct Case {
    const char* library;
    int read;
  };
  // Sixty fonts are cut to 50, while the no_term variant and an absent file give 0. The longest
  // list runs first, so the zero case after it also shows that old rows do not remain visible in
  // the table.
  const Case cases[] = {
      {"fontlist_sixty.DLL", 50}, {"fontlist_no_term.DLL", 0}, {"missing.DLL", 0}, {"fontlist_full_names.DLL", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    const std::u16string path = VariantPath(c.library);
    EXPECT_EQ(ReadPrinterFonts(reinterpret_cast<LPCWSTR>(path.c_str())), c.read);
    const PrinterFontEntry* t = PrinterFontTable();
    // The table ends at an empty name or, when full, at kPrinterFontRows, so the count needs both
    // conditions.
    int listed = 0;
    while (listed < kPrinterFontRows && t[listed].szName[0]) ++listed;
    EXPECT_EQ(listed, c.read);
    for (int i = 0; i < listed; ++i) EXPECT_LT(lstrlenW(t[i].szName), 32) << i;
  }
  const std::u16string sixty = VariantPath("fontlist_sixty.DLL");
  // Read again because the last case left its twelve-row list in the table; row 49 exists only
  // after the long one.
  ReadPrinterFonts(reinterpret_cast<LPCWSTR>(sixty.c_str()));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(PrinterFontTable()[49].szName)), u"Printer Font 50");
  EXPECT_EQ(PrinterFontTable()[9].nFlag, 0x80) << "Symbol's flag byte";
}

TEST_F(QualityDialogTest, HostedOkTellsTheHostTheTrueTypeAndDownloadItems) {
  // Both settings start away from the values chosen below, so 0 and 2 afterwards must come from
  // the dialog.
  Dev()->nTTFont = 1;
  Dev()->nFontDownLoad = 0;
  bool tableShown = true;
  int rows = 0;
  EXPECT_EQ(Run(121, FontSettingDlgProc,
                {step::Do([&](HWND d) {
                   tableShown = IsWindowVisible(GetDlgItem(d, 1496));
                   rows = static_cast<int>(SendDlgItemMessageW(d, 1491, CB_GETCOUNT, 0, 0));
                   ASSERT_TRUE(automation::SetCheck(GetDlgItem(d, 1492), BST_CHECKED));
                   ASSERT_TRUE(automation::ChooseComboItem(GetDlgItem(d, 1491), 2));
                 }),
                 step::Click(IDOK)}),
            IDOK);
  EXPECT_FALSE(tableShown);
  EXPECT_EQ(rows, 4) << "every download row on a hosted sheet";
  EXPECT_EQ(Dev()->nTTFont, 0);
  EXPECT_EQ(Dev()->nFontDownLoad, 2);
  ASSERT_FALSE(Updates(DMPUB_TTOPTION).empty());
  EXPECT_EQ(Updates(DMPUB_TTOPTION).back(), 0);
  // The download item is looked up by its name's resource id, the TrueType item by its public id.
  ASSERT_FALSE(UpdatesOfName(459).empty());
  EXPECT_EQ(UpdatesOfName(459).back(), 2);
}

// The stand-alone dialog: the download rows it offers, the substitution list shown read-only (the context
// cannot change settings and has no OEMDEV), the limit of 27 pairs and the table its OK writes.
TEST_F(QualityDialogTest, StandaloneOffersTheTableWithItsLimit) {
  std::vector<std::string> keywords;
  // Each flag starts as the opposite of what is expected, so a step that did not run cannot pass.
  bool comboOpen = true, listOpen = false, enabledOnFree = true, enabledOnPaired = false, enabledBelowLimit = false;
  int fontRows = 0, faces = 0;
  // Zeroed so that the empty entry 26 at the end shows nothing was written past the 26 pairs.
  OEMDEV written{};
  Run(121, FontSettingDlgProc,
      {step::Do([&](HWND d) {
         HWND combo = GetDlgItem(d, 1491);
         for (LRESULT i = 0; i < SendMessageW(combo, CB_GETCOUNT, 0, 0); ++i)
           keywords.push_back(
               reinterpret_cast<const OptionItem*>(SendMessageW(combo, CB_GETITEMDATA, i, 0))->szKeyword);
         HWND list = GetDlgItem(d, 1496);
         HWND fonts = GetDlgItem(d, 1283);
         fontRows = static_cast<int>(SendMessageW(fonts, CB_GETCOUNT, 0, 0));
         faces = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
         comboOpen = IsWindowEnabled(fonts);
         listOpen = IsWindowEnabled(list);
         // Rows enough for 28 pairs; 26 paired, then a 27th.
         while (SendMessageW(list, LB_GETCOUNT, 0, 0) < 30) {
           const std::u16string name =
               u"Extra Face " + platform::Utf8ToWide(std::to_string(SendMessageW(list, LB_GETCOUNT, 0, 0)));
           SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
         }
         // A face row's item data points to its printer font entry, and 0 means no substitution.
         // Pairs are set directly because the read-only context keeps the combo disabled.
         auto pair = [&](int row, int font) {
           SendMessageW(list, LB_SETITEMDATA, row, reinterpret_cast<LPARAM>(&PrinterFontTable()[font]));
         };
         for (int row = 0; row < 26; ++row) pair(row, row % 12);
         SendMessageW(list, LB_SETCURSEL, 28, 0);
         // LB_SETCURSEL sends no selection-change notification, so the update is called by hand
         // after each change.
         UpdatePrinterFontChoice(d);
         enabledBelowLimit = IsWindowEnabled(fonts);
         // Row 27 becomes the 27th pair while the free row 28 stays selected. A font for row 28
         // would now exceed the limit, so the combo must close.
         pair(27, 4);
         UpdatePrinterFontChoice(d);
         enabledOnFree = IsWindowEnabled(fonts);
         // Row 3 already has a font; changing it adds no pair, so the combo is open even at the
         // limit.
         SendMessageW(list, LB_SETCURSEL, 3, 0);
         UpdatePrinterFontChoice(d);
         enabledOnPaired = IsWindowEnabled(fonts);
         // Row 3 back to no substitution: 26 pairs are written, row 4 becomes entry 3.
         SendMessageW(list, LB_SETITEMDATA, 3, 0);
         // A value the writer has to overwrite, which shows that it sets the count itself rather
         // than adding to it.
         written.SubFontEntryNum = 99;
         WriteFontSubstitutions(d, &written);
       }),
       step::Click(IDCANCEL)},
      Standalone());
  EXPECT_EQ(keywords, (std::vector<std::string>{"OutlineDownload", "BitmapDownload"}));
  EXPECT_EQ(fontRows, 13) << "the stand-in's twelve printer fonts and the no-substitution row";
  EXPECT_GT(faces, 3) << "the screen's TrueType faces";
  EXPECT_FALSE(comboOpen) << "read-only context";
  EXPECT_TRUE(listOpen) << "the list can still be browsed";
  EXPECT_TRUE(enabledBelowLimit);
  EXPECT_FALSE(enabledOnFree) << "no 28th pair";
  EXPECT_TRUE(enabledOnPaired);
  EXPECT_EQ(written.SubFontEntryNum, 26);
  char expectedPrinter[32] = {};
  // The limit of 31 leaves the last byte of the zeroed buffer as terminator.
  WideCharToMultiByte(CP_ACP, 0, PrinterFontTable()[4].szName, -1, expectedPrinter, 31, nullptr, nullptr);
  EXPECT_STREQ(written.SubPrnFontName[3], expectedPrinter);
  int32_t sum = 0;
  // The stored number is the sum of the name's bytes taken as unsigned: "AB" would give 65 + 66 =
  // 131. Without the cast, a byte such as 0xE9 could count as -23 instead of 233. Zero bytes after
  // the name add nothing.
  for (char ch : written.SubTTFontName[3]) sum += static_cast<uint8_t>(ch);
  EXPECT_GT(sum, 0);
  EXPECT_EQ(written.SubTTFontNameNumber[3], sum);
  // Despite the field's name, it receives the font's flag byte and not its row in the table.
  EXPECT_EQ(written.bySubPrnFontIndex[3], PrinterFontTable()[4].nFlag);
  // Entries are packed without a gap although row 3 was skipped, and each face name keeps a zero
  // in its 32nd byte.
  for (int i = 0; i < 26; ++i) {
    EXPECT_NE(written.SubPrnFontName[i][0], 0) << i;
    EXPECT_EQ(written.SubTTFontName[i][31], 0) << i;
  }
  EXPECT_EQ(written.SubTTFontName[26][0], 0);
}

}  // namespace
