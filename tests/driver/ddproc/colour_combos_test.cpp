// The combo boxes of the Color Setting dialogs: what each shows, what it selects for a stored value (and
// the fallback it stores), what a selection stores back, and how the owner-drawn items are painted. The
// routines run on templates of the built TRAXQELS created without a procedure of their own.
#include "colour_dialog_fixture.h"

namespace {

using namespace colourtest;
using namespace colour_ids;

class ColourCombos : public ColourDialogTest {
 protected:
  ColourDialogScope Scope(HWND dialog, bool hosted, LPCPROPSHEETPAGEW page = nullptr) {
    return {dialog, page ? page : sheet.Page(), &sheet.dev, hosted};
  }
  void FillAndSelect(const ColourDialogScope& scope, int id) {
    const ColourControl* c = FindColourControl(id);
    ASSERT_NE(c, nullptr);
    FillColourCombo(scope, *c);
    SelectColourControl(scope, *c);
  }
  Sheet sheet;
};

TEST_F(ColourCombos, SourceRowsComeFromTheDescriptionWithTheirIdsAndTheFormFollowsTheContext) {
  vdf::Document d = ColourDescription("Text");
  auto& text = d.Options("Text_RGBProf", "r148");
  text.Add("Text_sRGB", u"sRGB");
  text.Add("Text_PAL", u"PAL");
  text.Add("Text_AdobeRGB1998", u"Adobe RGB");
  LoadDescription(d);
  HWND dialog = Create(2505);
  const ColourControl& source = *FindColourControl(kTextSource);
  PROPSHEETPAGEW standalone{};
  standalone.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
  struct Case {
    const char* what;
    bool hosted;
    LPCPROPSHEETPAGEW page;
    std::vector<LRESULT> data;
  } cases[] = {
      {"hosted procedure: full form and the resident sources", true, sheet.Page(), {1, 133, 128, 256, 257}},
      {"stand-alone procedure on a sheet: full form only", false, sheet.Page(), {1, 133, 128}},
      {"stand-alone context: the first two rows", false, &standalone, {1, 133}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillColourCombo(Scope(dialog, c.hosted, c.page), source);
    EXPECT_EQ(ItemData(GetDlgItem(dialog, kTextSource)), c.data);
  }
  HWND combo = GetDlgItem(dialog, kTextSource);
  FillColourCombo(Scope(dialog, true), source);
  EXPECT_EQ(ItemText(combo, 1), u"PAL");
  EXPECT_EQ(ItemText(combo, 3).rfind(u"studio.icc (Studio)", 0), 0u)
      << std::string(ItemText(combo, 3).begin(), ItemText(combo, 3).end());
  EXPECT_EQ(ItemText(combo, 4).rfind(u"scan.icc", 0), 0u);
  DestroyWindow(dialog);
}

// The RGB source rule for a stored id: found, a resident profile gone from the list, a value of no list.
TEST_F(ColourCombos, RgbSourceSelectsTheStoredIdOrSelectsAndStoresTheFirstEntry) {
  HWND dialog = Create(2505);
  PROPSHEETPAGEW standalone{};
  standalone.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
  const ColorProfileEntry junk = Profile(u"old name", u"old.icc", 7);
  struct Case {
    const char* what;
    int control;
    bool hosted;
    LPCPROPSHEETPAGEW page;
    int16_t value;
    LRESULT selection;
    int16_t stored;
    std::u16string entryName;  // u"-": entry untouched
    int32_t entryLocation;
  } cases[] = {
      {"resident profile 1 in a hosted procedure", kImageSource, true, nullptr, 257, 4, 257, u"-", 7},
      {"resident profile past the list's end, hosted", kImageSource, true, nullptr, 258, 0, 0, u"Device RGB", 0},
      {"resident id in a stand-alone procedure: id alone", kImageSource, false, nullptr, 258, 0, 0, u"-", 7},
      {"full-form id in the stand-alone context", kImageSource, false, &standalone, 133, 0, 0, u"-", 7},
      {"the same id in a hosted context", kImageSource, true, nullptr, 133, 2, 133, u"-", 7},
      {"graphics source missing from its list", kGraphSource, true, nullptr, 77, 0, 0, u"Device RGB", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ColourControl& control = *FindColourControl(c.control);
    auto* id = reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(&sheet.dev) + control.field);
    auto* entry = reinterpret_cast<ColorProfileEntry*>(reinterpret_cast<uint8_t*>(&sheet.dev) + control.entry);
    *id = c.value;
    *entry = junk;
    FillAndSelect(Scope(dialog, c.hosted, c.page), c.control);
    EXPECT_EQ(Selection(GetDlgItem(dialog, c.control)), c.selection);
    EXPECT_EQ(*id, c.stored);
    EXPECT_EQ(Text(entry->szProfileName, 41), c.entryName == u"-" ? u"old name" : c.entryName);
    EXPECT_EQ(static_cast<int32_t>(entry->dwSrcType), c.entryLocation);
    if (c.entryName != u"-") {
      EXPECT_EQ(Text(entry->szDownloadName, 41), u"");
    }
  }
  DestroyWindow(dialog);
}

TEST_F(ColourCombos, SimulationFindsAMovedProfileByItsDownloadNameAndStoresWhereItIsNow) {
  HWND dialog = Create(2505);
  const ColourDialogScope scope = Scope(dialog, true);
  HWND combo = GetDlgItem(dialog, kSimulation);
  const ColourControl& sim = *FindColourControl(kSimulation);

  // 128 + 5 is past the list; the stored download name is profile 1's, in other case.
  sheet.dev.nSimProfileMode = 133;
  sheet.dev.SimProfile = Profile(u"Proof", u"PROOF.ICC", 2);
  FillAndSelect(scope, kSimulation);
  EXPECT_EQ(ItemData(combo), (std::vector<LRESULT>{0, 1, 2, 128, 129}));
  EXPECT_EQ(Selection(combo), 4);
  EXPECT_EQ(sheet.dev.nSimProfileMode, 133);  // selecting does not store a found profile
  StoreSimulationProfile(scope, sim);
  EXPECT_EQ(sheet.dev.nSimProfileMode, 129);
  EXPECT_EQ(std::memcmp(&sheet.dev.SimProfile, &sheet.sim[1], sizeof(ColorProfileEntry)), 0);

  // A mode of no entry whose name matches nothing: the first entry, stored with its text.
  sheet.dev.nSimProfileMode = 9;
  sheet.dev.SimProfile = Profile(u"Gone", u"gone.icc", 2);
  FillAndSelect(scope, kSimulation);
  EXPECT_EQ(Selection(combo), 0);
  EXPECT_EQ(sheet.dev.nSimProfileMode, 0);
  EXPECT_EQ(Text(sheet.dev.SimProfile.szProfileName, 41), u"None");
  EXPECT_EQ(static_cast<int32_t>(sheet.dev.SimProfile.dwSrcType), 0);
  DestroyWindow(dialog);
}

TEST_F(ColourCombos, DestinationSelectsByDownloadNameAndFallsBackToAutomatic) {
  HWND dialog = Create(122);
  const ColourDialogScope scope = Scope(dialog, true);
  HWND combo = GetDlgItem(dialog, kDestination);
  struct Case {
    const char* what;
    int16_t mode;
    std::u16string download;
    LRESULT selection;
    int16_t modeAfter;
    bool entryEmptied;
  } cases[] = {
      {"automatic", 0, u"matte.icc", 0, 0, false},
      {"a resident profile found without case", 128, u"MATTE.ICC", 2, 128, false},
      {"a profile no longer resident", 128, u"nomatch.icc", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sheet.dev.nDestProfileMode = c.mode;
    sheet.dev.DestProfile = Profile(u"Name", c.download, 1);
    FillAndSelect(scope, kDestination);
    EXPECT_EQ(ItemData(combo), (std::vector<LRESULT>{0, 128, 129}));
    EXPECT_EQ(Selection(combo), c.selection);
    EXPECT_EQ(sheet.dev.nDestProfileMode, c.modeAfter);
    EXPECT_EQ(Text(sheet.dev.DestProfile.szDownloadName, 41), c.entryEmptied ? u"" : c.download);
  }
  // Storing position 1 takes resident profile 0.
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  StoreDestinationProfile(scope, *FindColourControl(kDestination));
  EXPECT_EQ(sheet.dev.nDestProfileMode, 128);
  EXPECT_EQ(std::memcmp(&sheet.dev.DestProfile, &sheet.dest[0], sizeof(ColorProfileEntry)), 0);
  DestroyWindow(dialog);
}

// Halftones 3 and 4 exist only for graphics; an intent of no row leaves its combo empty and the others
// as they select.
TEST_F(ColourCombos, ValuesMissingFromAnOptionListLeaveOnlyThatComboWithoutSelection) {
  HWND dialog = Create(2505);
  const ColourDialogScope scope = Scope(dialog, true);
  struct Case {
    int control;
    uint8_t* field;
    uint8_t value;
    LRESULT selection;
  } cases[] = {
      {kGraphHalftone, &sheet.dev.ColorGraphics.nScreen, 3, 3},
      {kGraphHalftone, &sheet.dev.ColorGraphics.nScreen, 4, 4},
      {kTextHalftone, &sheet.dev.ColorChar.nScreen, 3, CB_ERR},
      {kImageIntent, &sheet.dev.ColorImage.nColorChg, 3, CB_ERR},
      {kImageGrey, &sheet.dev.ColorImage.nMkBlack, 2, 2},
  };
  for (const Case& c : cases) {
    *c.field = c.value;
    FillAndSelect(scope, c.control);
    EXPECT_EQ(Selection(GetDlgItem(dialog, c.control)), c.selection) << c.control << " " << int(c.value);
    EXPECT_EQ(*c.field, c.value) << "nothing stored for " << c.control;
  }
  // The combo left empty changed none of the others.
  EXPECT_EQ(Selection(GetDlgItem(dialog, kGraphHalftone)), 4);
  EXPECT_EQ(Selection(GetDlgItem(dialog, kImageGrey)), 2);
  // OK on the empty combo keeps the stored value instead of writing the combo's error value.
  StoreColourControl(scope, *FindColourControl(kImageIntent));
  EXPECT_EQ(sheet.dev.ColorImage.nColorChg, 3);
  DestroyWindow(dialog);
}

// A resident entry whose profile left the sheet's list since the combo was filled stores nothing, and a
// copied profile keeps its names within 40 characters.
TEST_F(ColourCombos, ResidentEntriesAreCheckedAgainstTheListAndNamesAreBounded) {
  HWND dialog = Create(2505);
  const ColourDialogScope scope = Scope(dialog, true);
  for (WCHAR& ch : sheet.rgb[0].szProfileName) ch = u'A';  // 41 units, no terminator
  for (WCHAR& ch : sheet.rgb[0].szDownloadName) ch = u'b';
  HWND combo = GetDlgItem(dialog, kImageSource);
  const ColourControl& source = *FindColourControl(kImageSource);
  FillColourCombo(scope, source);
  ASSERT_EQ(ItemData(combo).back(), 257);

  SendMessageW(combo, CB_SETCURSEL, 3, 0);  // resident 0
  StoreRgbSource(scope, source);
  EXPECT_EQ(sheet.dev.nImageRGBColor, 256);
  EXPECT_EQ(Text(sheet.dev.ImageRGBSc.szProfileName, 41), std::u16string(40, u'A'));
  EXPECT_EQ(sheet.dev.ImageRGBSc.szProfileName[40], 0);
  EXPECT_EQ(sheet.dev.ImageRGBSc.szDownloadName[40], 0);

  sheet.rgb.resize(1);
  sheet.Attach();
  const OEMDEV before = sheet.dev;
  SendMessageW(combo, CB_SETCURSEL, 4, 0);  // resident 1, gone
  StoreRgbSource(scope, source);
  StoreGraphicsSameAs(scope, SameAsRule::Hosted);
  EXPECT_EQ(sheet.dev.nImageRGBColor, before.nImageRGBColor);
  EXPECT_EQ(std::memcmp(&sheet.dev.ImageRGBSc, &before.ImageRGBSc, sizeof(ColorProfileEntry)), 0);
  DestroyWindow(dialog);
}

TEST_F(ColourCombos, ARowWithoutTextShowsItsKeywordWithoutTheObjectPrefix) {
  vdf::Document d = ColourDescription("Img");
  auto& image = d.Options("Img_RGBProf", "r148");
  image.Add("Img_DeviceRGB");
  image.Add("Img_PAL");
  LoadDescription(d);
  HWND dialog = Create(2505);
  const ColourDialogScope scope = Scope(dialog, true);
  HWND combo = GetDlgItem(dialog, kImageSource);
  FillColourCombo(scope, *FindColourControl(kImageSource));
  EXPECT_EQ(ItemText(combo, 0), u"DeviceRGB");
  EXPECT_EQ(ItemText(combo, 1), u"PAL");
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  StoreRgbSource(scope, *FindColourControl(kImageSource));
  EXPECT_EQ(sheet.dev.nImageRGBColor, 133);
  EXPECT_EQ(Text(sheet.dev.ImageRGBSc.szProfileName, 41), u"PAL");
  DestroyWindow(dialog);
}

// The painters: a built-in row and a resident profile draw their text over the background; an entry whose
// profile has gone draws the background only.
TEST_F(ColourCombos, OwnerDrawnItemsPaintTheirEntry) {
  HWND dialog = Create(122);
  const ColourDialogScope scope = Scope(dialog, true);
  FillColourCombo(scope, *FindColourControl(kImageSource));
  HDC screen = GetDC(nullptr);
  auto paint = [&](UINT itemId, ULONG_PTR data) {
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 16);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = kImageSource;
    item.itemID = itemId;
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = GetDlgItem(dialog, kImageSource);
    item.hDC = dc;
    item.rcItem = {0, 0, 200, 16};
    item.itemData = data;
    EXPECT_TRUE(DrawColourComboItem(&item, sheet.Page()));
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 200; ++x) pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
  };
  auto distinct = [](const std::vector<COLORREF>& p) {
    for (COLORREF c : p)
      if (c != p[0]) return true;
    return false;
  };
  EXPECT_TRUE(distinct(paint(1, 1)));     // "sRGB"
  EXPECT_TRUE(distinct(paint(3, 256)));   // a resident profile
  EXPECT_FALSE(distinct(paint(5, 260)));  // a resident profile that has gone
  EXPECT_NE(paint(1, 1), paint(2, 133));  // each row its own text
  ReleaseDC(nullptr, screen);
  DRAWITEMSTRUCT check{};
  check.CtlID = kMatchPaper;
  EXPECT_FALSE(DrawColourComboItem(&check, sheet.Page()));
  DestroyWindow(dialog);
}

}  // namespace
