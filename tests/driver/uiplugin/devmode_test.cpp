// The private DEVMODE part as the host asks for it: size, default, validity, conversion and merge.
#include <gtest/gtest.h>
#include <platform/store_control.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "company_name.h"
#include "devmode_conversion.h"
#include "printer_helpers.h"
#include "printer_records.h"
#include "uiplugin_fixture.h"
#include "uiplugin_module.h"
#include "user_auth_store.h"

namespace {

using uiptest::HostDevmode;
using uiptest::InstalledPlugin;
using uiptest::ReferenceChecksum;
using uiptest::Reseal;
using uiptest::ValidPart;

constexpr short kA4 = 9;
constexpr short kAutoTray = 7;

// The plug-in is a member here, so it is installed when the test object is built, before the base
// class's SetUp, and removed after TearDown. The tests share one pattern: fill an input
// HostDevmode, wrap it with Param, send a request to HandleUiDevMode and compare the output's
// private and public parts.
class DevModeTest : public tn47test::FreshStoreTest {
 protected:
  InstalledPlugin plugin;
};

// Builds a request over buffers the caller keeps: the pointers lead into the two HostDevmode
// objects, which must outlive the result. Either side may be null. hPrinter stays null, so a test
// that needs a printer sets it afterwards, and cbBufSize always claims room for a whole part.
OEMDMPARAM Param(HostDevmode* in, HostDevmode* out) {
  OEMDMPARAM p{};
  p.cbSize = sizeof(p);
  p.pPublicDMIn = in ? in->dm() : nullptr;
  p.pOEMDMIn = in ? in->oem() : nullptr;
  p.pPublicDMOut = out ? out->dm() : nullptr;
  p.pOEMDMOut = out ? out->oem() : nullptr;
  p.cbBufSize = kOemdevSize;
  return p;
}

TEST_F(DevModeTest, SizeAndRefusedRequests) {
  ASSERT_TRUE(plugin.loaded);
  OEMDMPARAM p{};
  EXPECT_EQ(HandleUiDevMode(OEMDM_SIZE, &p), S_OK);
  EXPECT_EQ(p.cbBufSize, 7520u);
  // The requests run from 1 to 4, so 0 and 5 are the nearest values outside them.
  for (DWORD mode : {0u, 5u}) {
    // A marker no call is expected to set, so an error left over from earlier cannot pass for the
    // one being tested.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(HandleUiDevMode(mode, &p), E_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  SetLastError(0xdeadbeef);
  EXPECT_EQ(HandleUiDevMode(OEMDM_MERGE, nullptr), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  OEMDMPARAM none{};
  // With neither a public nor a private output there is nowhere to write a default, so the request
  // fails.
  EXPECT_EQ(HandleUiDevMode(OEMDM_DEFAULT, &none), E_FAIL);
}

TEST_F(DevModeTest, DefaultWritesTheModuleDefaultAndFillsThePublicPart) {
  HostDevmode in, out;
  OEMDMPARAM p = Param(&in, &out);
  // A default is asked for with a public input but no private one.
  p.pOEMDMIn = nullptr;
  ASSERT_EQ(HandleUiDevMode(OEMDM_DEFAULT, &p), S_OK);
  const OEMDEV* dev = out.oem();
  // The unary plus makes a temporary copy of the field, so the macro binds its reference to that
  // copy and not to the member itself.
  EXPECT_EQ(+dev->dwSize, 7520u);
  EXPECT_EQ(memcmp(dev->dwSignature, "SPLX", 4), 0);
  EXPECT_EQ(+dev->nPaperSize, DefaultOEMDEV().nPaperSize);
  // The default request also writes into the public input: paper, source, quality and colour are
  // checked there, while the colour management method is checked in the public output.
  EXPECT_EQ(+in.dm()->dmPaperSize, dev->nPaperSize);
  EXPECT_EQ(+in.dm()->dmDefaultSource, dev->nDefaultSource);
  EXPECT_EQ(+in.dm()->dmPrintQuality, dev->nResoH);
  EXPECT_EQ(+in.dm()->dmColor, DMCOLOR_COLOR);
  EXPECT_EQ(+out.dm()->dmICMMethod, 1u);
  EXPECT_EQ(+dev->bCollate, 0);
  EXPECT_EQ(+dev->dwChecksum, ReferenceChecksum(dev));
  EXPECT_EQ(IsValidOEMDEV(nullptr, out.dm(), dev), 1);
}

TEST_F(DevModeTest, DefaultReadsAnUnterminatedDeviceNameWithinItsField) {
  HostDevmode in, out;
  // All 32 units are filled, which leaves the name without a terminator.
  for (WCHAR& c : in.dm()->dmDeviceName) c = u'M';
  OEMDMPARAM p = Param(&in, &out);
  p.pOEMDMIn = nullptr;
  EXPECT_EQ(HandleUiDevMode(OEMDM_DEFAULT, &p), S_OK);  // no read beyond the 32 units (sanitizers watch)
}

TEST_F(DevModeTest, ValidityMatrix) {
  // One row describes one change to an otherwise valid buffer, and the expected answer of the
  // validity test.
  struct Case {
    const char* what;
    WORD hostSize;   // the host part's length in the buffer
    int hostWord;    // the size word written at offset 114 (-1: leave it)
    int extraDelta;  // added to dmDriverExtra
    void (*damage)(OEMDEV*);
    bool reseal;
    int valid;
  };
  // Rows that reseal after their damage prove that the field itself is tested, because the
  // checksum is right again. The same change to nCopies is listed twice: with the old checksum it
  // is refused, with a new one it is accepted. The host part's length is likewise tested against
  // its own size word, so 120 bytes that claim 124 fail, while a length of 0 passes.
  const Case cases[] = {
      {"host part of 120 bytes", 120, -1, 0, nullptr, true, 1},
      {"host word says 124", 120, 124, 0, nullptr, true, 0},
      {"dmDriverExtra one more", 120, -1, 1, nullptr, true, 0},
      {"no host part", 0, -1, 0, nullptr, true, 1},
      {"wrong signature", 120, -1, 0, [](OEMDEV* d) { d->dwSignature[0] = 'X'; }, true, 0},
      {"wrong version", 120, -1, 0, [](OEMDEV* d) { d->dwVersion = 2; }, true, 0},
      {"wrong second size", 120, -1, 0, [](OEMDEV* d) { d->dwPrivateSize = 7000; }, true, 0},
      {"other model", 120, -1, 0, [](OEMDEV* d) { d->szModel[0] ^= 1; }, true, 0},
      {"model without terminator", 120, -1, 0, [](OEMDEV* d) { memset(d->szModel, 'Q', 16); }, true, 0},
      {"other language", 120, -1, 0, [](OEMDEV* d) { d->szPdl[0] ^= 1; }, true, 0},
      {"changed field, old checksum", 120, -1, 0, [](OEMDEV* d) { d->nCopies += 1; }, false, 0},
      {"changed field, new checksum", 120, -1, 0, [](OEMDEV* d) { d->nCopies += 1; }, true, 1},
  };
  for (const Case& c : cases) {
    HostDevmode dm(c.hostSize);
    *dm.oem() = ValidPart();
    if (c.hostWord >= 0) dm.SetHostSizeWord(static_cast<WORD>(c.hostWord));
    dm.dm()->dmDriverExtra = static_cast<WORD>(dm.dm()->dmDriverExtra + c.extraDelta);
    // The damage comes before the reseal; in the other order every damaged row would fail on its
    // checksum alone.
    if (c.damage) c.damage(dm.oem());
    if (c.reseal) Reseal(dm.oem());
    EXPECT_EQ(IsValidOEMDEV(nullptr, dm.dm(), dm.oem()), c.valid) << c.what;
  }
  // Without a public DEVMODE only the part itself is tested.
  OEMDEV part = ValidPart();
  EXPECT_EQ(IsValidOEMDEV(nullptr, nullptr, &part), 1);
}

TEST_F(DevModeTest, HasValidOEMDEVLooksOnlyWhereAWholePartFits) {
  // An application's private area of exactly 7520 + S bytes with a header near its end: no whole part
  // fits there, so nothing is read past the buffer and there is nothing to check.
  HostDevmode dm(120);
  memset(dm.oem(), 0, kOemdevSize);
  // The header starts at offset 7508 of the area and claims 7520 bytes where only 12 are left.
  uint8_t* tail = reinterpret_cast<uint8_t*>(dm.oem()) + kOemdevSize - 12;
  const uint32_t header[3] = {7520, 0, 1};
  memcpy(tail, header, 12);
  // The signature replaces the middle word of the header, leaving the size before it and the 1
  // after it.
  memcpy(tail + 4, "SPLX", 4);
  // An area with no room for a whole part at that place counts as valid, since there is nothing to
  // test.
  EXPECT_EQ(HasValidOEMDEV(nullptr, dm.dm()), 1);

  HostDevmode good(120);
  *good.oem() = ValidPart();
  EXPECT_EQ(HasValidOEMDEV(nullptr, good.dm()), 1);
  // Changed without a reseal, so the stored checksum no longer fits and the part is found but
  // refused.
  good.oem()->nCopies += 1;
  EXPECT_EQ(HasValidOEMDEV(nullptr, good.dm()), 0);
  EXPECT_EQ(HasValidOEMDEV(nullptr, nullptr), 0);
  HostDevmode small(120, 100);
  EXPECT_EQ(HasValidOEMDEV(nullptr, small.dm()), 0);
}

TEST_F(DevModeTest, ConvertNeverTrustsTheOutputPartsOwnSize) {
  HostDevmode in, out;
  *in.oem() = ValidPart();
  in.oem()->nCopies = 3;
  // The part must carry a fitting checksum after the change, or it would count as damaged and its
  // 3 copies would not be kept.
  Reseal(in.oem());
  out.oem()->dwSize = 0xFFFFFFFF;  // the output's own claim; its buffer holds exactly 7520 bytes
  OEMDMPARAM p = Param(&in, &out);
  ASSERT_EQ(HandleUiDevMode(OEMDM_CONVERT, &p), S_OK);
  EXPECT_EQ(+out.oem()->dwSize, 7520u);
  EXPECT_EQ(+out.oem()->nCopies, 3);
  EXPECT_EQ(+out.oem()->dwChecksum, ReferenceChecksum(out.oem()));

  // A caller's buffer that cannot hold a whole part is refused, untouched.
  std::vector<uint8_t> shortBuffer(100, 0xAB);
  p.pOEMDMOut = shortBuffer.data();
  p.cbBufSize = 100;
  SetLastError(0xdeadbeef);
  EXPECT_EQ(HandleUiDevMode(OEMDM_CONVERT, &p), E_FAIL);
  // The size is judged by cbBufSize alone; the 0xAB fill shows whether anything was written before
  // the refusal.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(shortBuffer[0], 0xAB);
}

TEST_F(DevModeTest, MergeMatchesPaperByItsSize) {
  HostDevmode in, out;
  *in.oem() = ValidPart();
  in.dm()->dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
  // With no paper id, the size is all the merge has to go by. 2102 x 2968 is 2 units off A4's 2100
  // x 2970 on each side, that is 0.2 mm, which is inside the 0.3 mm tolerance.
  in.dm()->dmPaperSize = 0;
  in.dm()->dmPaperWidth = 2102;
  in.dm()->dmPaperLength = 2968;
  OEMDMPARAM p = Param(&in, &out);
  ASSERT_EQ(HandleUiDevMode(OEMDM_MERGE, &p), S_OK);
  EXPECT_EQ(+out.oem()->nPaperSize, kA4);
  const DWORD paperBits = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
  // The output still marks the paper by id, length and width, all three bits together.
  EXPECT_EQ(+out.dm()->dmFields & paperBits, paperBits);
  EXPECT_EQ(+out.oem()->dwChecksum, ReferenceChecksum(out.oem()));
  EXPECT_EQ(memcmp(out.oem()->dwSignature, "SPLX", 4), 0);

  // Nothing within 0.3 mm: the custom size, with the size the application gave.
  in.dm()->dmPaperWidth = 2000;
  ASSERT_EQ(HandleUiDevMode(OEMDM_MERGE, &p), S_OK);
  // A width of 2000 is 10 mm short of A4, so the id becomes 256, the custom paper, and the given
  // width and length are kept as they are.
  EXPECT_EQ(+out.oem()->nPaperSize, 256);
  EXPECT_EQ(+out.oem()->sizInUserDefPaperMM.cx, 2000);
  EXPECT_EQ(+out.oem()->sizPaper.cy, 2968);
}

// A conversion repairs the part as a merge does: both are asked of the same table.
TEST_F(DevModeTest, ConvertAndMergeRepairCopiesSourceAndCustomSize) {
  // The first group of numbers is what the application puts in the public part, and the want
  // fields are what both output parts must hold afterwards.
  struct Case {
    const char* what;
    DWORD fields;
    short copies, source, paper, width, length;
    int wantCopies, wantSource, wantWidth, wantLength;
  };
  // Copies are held to 1 to 9999, so 0 and -5 become 1 and 20000 becomes 9999. A tray the table
  // does not offer for feeding, 1001 or 12345, falls back to the automatic one, while 258 stays. A
  // custom size is corrected side by side: 500 x 2000 becomes 900 x 2000 and 2000 x 9000 becomes
  // 2000 x 4572. For A4 the zero width and length are replaced by 2100 x 2970.
  const Case cases[] = {
      {"copies 0", DM_COPIES, 0, kAutoTray, kA4, 0, 0, 1, kAutoTray, 2100, 2970},
      {"copies negative", DM_COPIES, -5, kAutoTray, kA4, 0, 0, 1, kAutoTray, 2100, 2970},
      {"copies above the maximum", DM_COPIES, 20000, kAutoTray, kA4, 0, 0, 9999, kAutoTray, 2100, 2970},
      {"tray 2 kept", DM_COPIES, 2, 258, kA4, 0, 0, 2, 258, 2100, 2970},
      {"post-inserter tray", DM_COPIES, 2, 1001, kA4, 0, 0, 2, kAutoTray, 2100, 2970},
      {"unknown tray", DM_COPIES, 2, 12345, kA4, 0, 0, 2, kAutoTray, 2100, 2970},
      {"custom too narrow", DM_COPIES, 1, kAutoTray, 256, 500, 2000, 1, kAutoTray, 900, 2000},
      {"custom too long", DM_COPIES, 1, kAutoTray, 256, 2000, 9000, 1, kAutoTray, 2000, 4572},
  };
  for (const DWORD mode : {DWORD{OEMDM_CONVERT}, DWORD{OEMDM_MERGE}})
    for (const Case& c : cases) {
      SCOPED_TRACE(mode == OEMDM_CONVERT ? "convert" : "merge");
      HostDevmode in, out;
      *in.oem() = ValidPart();
      DEVMODEW* d = in.dm();
      // The width and length bits are not set; the custom rows still expect their sizes to be
      // read, because the paper id 256 asks for them.
      d->dmFields = c.fields | DM_PAPERSIZE | DM_DEFAULTSOURCE;
      d->dmCopies = c.copies;
      d->dmDefaultSource = c.source;
      d->dmPaperSize = c.paper;
      d->dmPaperWidth = c.width;
      d->dmPaperLength = c.length;
      OEMDMPARAM p = Param(&in, &out);
      ASSERT_EQ(HandleUiDevMode(mode, &p), S_OK) << c.what;
      // Each value is checked in the private and the public output, since a repair made in only
      // one would leave the two contradicting each other.
      EXPECT_EQ(+out.oem()->nCopies, c.wantCopies) << c.what;
      EXPECT_EQ(+out.dm()->dmCopies, c.wantCopies) << c.what;
      EXPECT_EQ(+out.oem()->nDefaultSource, c.wantSource) << c.what;
      EXPECT_EQ(+out.dm()->dmDefaultSource, c.wantSource) << c.what;
      EXPECT_EQ(+out.dm()->dmPaperWidth, c.wantWidth) << c.what;
      EXPECT_EQ(+out.dm()->dmPaperLength, c.wantLength) << c.what;
    }
}

// A converted part is synced with the public part and the user's forms as a merged one: an overlay the user
// has no form for is turned off, the paper follows the public part's paper id, a post-inserter tray becomes the
// automatic tray, and the public duplex is set from the part.
TEST_F(DevModeTest, ConvertSyncsPaperTrayDuplexAndOverlayAsMergeDoes) {
  ASSERT_NE(UiDesc(), nullptr);
  // A model whose overlays are the printer's forms (the sample's are soft overlays).
  const int32_t overlayKind = UiDesc()->Overlay_DlgType;
  // The setting is changed in the live description that the requests consult, so it has to be in
  // place before the first one.
  UiDesc()->Overlay_DlgType = 0;
  for (const DWORD mode : {DWORD{OEMDM_CONVERT}, DWORD{OEMDM_MERGE}}) {
    SCOPED_TRACE(mode == OEMDM_CONVERT ? "convert" : "merge");
    HostDevmode in, out;
    *in.oem() = ValidPart();
    // The overlay is switched on with a name for which the user has no form, so it has to come
    // back off with its name emptied.
    in.oem()->bOverlay = 1;
    in.oem()->szOvlFname_PS[0] = 'F';
    in.oem()->nPaperSize = kA4;
    in.oem()->sizPaper = {2100, 2970};
    // Without a new checksum the edited part would be treated as damaged and replaced by the
    // default, and the test would no longer show what happens to these fields.
    Reseal(in.oem());
    DEVMODEW* d = in.dm();
    d->dmFields = DM_PAPERSIZE | DM_DEFAULTSOURCE | DM_DUPLEX;
    // The private part says A4 and the public part A5. The public id wins, so the part's size must
    // move from 2100 x 2970 to 1480 x 2100 along with the id.
    d->dmPaperSize = 11;  // A5
    d->dmDefaultSource = 1001;
    d->dmDuplex = DMDUP_VERTICAL;
    OEMDMPARAM p = Param(&in, &out);
    ASSERT_EQ(HandleUiDevMode(mode, &p), S_OK);
    EXPECT_EQ(+out.oem()->bOverlay, 0);
    EXPECT_EQ(+out.oem()->szOvlFname_PS[0], 0);
    EXPECT_EQ(+out.oem()->nPaperSize, 11);
    EXPECT_EQ(+out.oem()->sizPaper.cx, 1480);
    EXPECT_EQ(+out.dm()->dmPaperLength, 2100);
    EXPECT_EQ(+out.oem()->nDefaultSource, kAutoTray);
    // DMDUP_VERTICAL is 2, and the part uses the same number for it.
    EXPECT_EQ(+out.oem()->nDuplex, 2);
    EXPECT_EQ(+out.oem()->dwChecksum, ReferenceChecksum(out.oem()));
  }
  // Puts the model's own overlay kind back once both requests have run.
  UiDesc()->Overlay_DlgType = overlayKind;
}

TEST_F(DevModeTest, MergeOfADamagedOrForeignPartGivesTheDefault) {
  // Each row spoils the input in one way: its checksum, the length the public part gives for it,
  // or its whole content.
  struct Case {
    const char* what;
    void (*damage)(HostDevmode&);
  };
  const Case cases[] = {
      {"bad checksum", [](HostDevmode& d) { d.oem()->dwChecksum += 1; }},
      {"wrong size", [](HostDevmode& d) { d.dm()->dmDriverExtra -= 4; }},
      {"foreign part", [](HostDevmode& d) { memset(d.oem(), 0x5A, kOemdevSize); }},
  };
  for (const Case& c : cases) {
    HostDevmode in, out;
    *in.oem() = ValidPart();
    in.oem()->nOrientation = 2;
    // One more than the default is certain to differ from it, so a colour mode taken over from the
    // damaged part would show up in the result.
    in.oem()->nColorMode = static_cast<uint8_t>(DefaultOEMDEV().nColorMode + 1);
    // Sealed before the damage, so that the row's own change is the only thing wrong with the
    // part.
    Reseal(in.oem());
    c.damage(in);
    // No field is marked as set by the application, so nothing from the public part should
    // override the default's orientation.
    in.dm()->dmFields = 0;
    in.dm()->dmPaperSize = kA4;
    OEMDMPARAM p = Param(&in, &out);
    ASSERT_EQ(HandleUiDevMode(OEMDM_MERGE, &p), S_OK) << c.what;
    EXPECT_EQ(+out.oem()->nOrientation, DefaultOEMDEV().nOrientation) << c.what;
    EXPECT_EQ(+out.oem()->nColorMode, DefaultOEMDEV().nColorMode) << c.what;
    EXPECT_EQ(+out.oem()->dwChecksum, ReferenceChecksum(out.oem())) << c.what;
  }
}

TEST_F(DevModeTest, MergeTakesOrientationAndResolutionOfTheApplication) {
  HostDevmode in, out;
  *in.oem() = ValidPart();
  in.oem()->nOrientation = 1;
  Reseal(in.oem());
  DEVMODEW* d = in.dm();
  // The merge takes over the fields whose bits are set here, so every value written below has its
  // bit in this mask.
  d->dmFields = DM_ORIENTATION | DM_PRINTQUALITY | DM_YRESOLUTION | DM_PAPERSIZE;
  d->dmPaperSize = kA4;
  d->dmOrientation = 2;
  d->dmPrintQuality = 1200;
  d->dmYResolution = 1200;
  OEMDMPARAM p = Param(&in, &out);
  ASSERT_EQ(HandleUiDevMode(OEMDM_MERGE, &p), S_OK);
  EXPECT_EQ(+out.oem()->nOrientation, 2);
  EXPECT_EQ(+out.dm()->dmOrientation, 2);
  EXPECT_EQ(+out.oem()->nResoH, 1200);
  EXPECT_EQ(+out.oem()->nResoV, 1200);

  d->dmOrientation = 3;  // no such orientation: the part keeps its own
  *in.oem() = *out.oem();
  // The input part is now the first merge's output, with orientation 2 and a checksum already made
  // by that merge. Getting 2 back shows that the 3 was ignored and the part's own value was kept.
  ASSERT_EQ(HandleUiDevMode(OEMDM_MERGE, &p), S_OK);
  EXPECT_EQ(+out.oem()->nOrientation, 2);
}

TEST_F(DevModeTest, AppFileNameIsCutToFifteenUnits) {
  WCHAR name[16];
  // Filled with 0xFF so the buffer holds no terminator beforehand; the zero at index 15 has to
  // come from the call.
  memset(name, 0xFF, sizeof(name));
  GetAppFileName(name);
  EXPECT_EQ(name[15], 0);
  EXPECT_GT(lstrlenW(name), 0);
}

TEST_F(DevModeTest, DefaultOfAMonochromeDriver) {
  struct Case {
    LPCWSTR printer;
    LPCWSTR driver;
    bool mono;
  };
  // The driver's name decides, not the printer's. The match is case-sensitive: "Mono" at the end
  // makes the driver monochrome, "mono" does not.
  const Case cases[] = {{WSTR("Colour"), WSTR("TN47-2 PS"), false},
                        {WSTR("Grey"), WSTR("TN47-2 PS Mono"), true},
                        {WSTR("Lower"), WSTR("TN47-2 PS mono"), false}};
  OEMDEV grey = ValidPart();
  ApplyMonoDefaults(&grey);
  // If both colour modes were equal, the rows below could not tell a monochrome default from a
  // normal one.
  ASSERT_NE(grey.nColorMode, DefaultOEMDEV().nColorMode);
  for (const Case& c : cases) {
    ASSERT_TRUE(PlatformStoreAddPrinter(c.printer, c.driver, WSTR("LPT1:")));
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(c.printer, &printer, nullptr));
    HostDevmode out;
    // There is no public input here, so the driver has to be found through the printer handle set
    // on the next line.
    OEMDMPARAM p = Param(nullptr, &out);
    p.hPrinter = printer;
    ASSERT_EQ(HandleUiDevMode(OEMDM_DEFAULT, &p), S_OK);
    // The row's index is printed because the printer's name is a wide string that the message
    // stream would not show as text.
    EXPECT_EQ(out.oem()->nColorMode, c.mono ? grey.nColorMode : DefaultOEMDEV().nColorMode) << "printer " << &c - cases;
    ClosePrinter(printer);
  }
}

TEST_F(DevModeTest, MergeOnAPrinterTakesFormsAndCollateFromTheSpooler) {
  ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("Forms"), WSTR("TN47-2 PS"), WSTR("LPT1:")));
  // Adding a form and writing printer data both need more than the default access.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(WSTR("Forms"), &printer, &all));
  FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(WSTR("Card 120x180")), {120000, 180000}, {0, 0, 120000, 180000}};
  ASSERT_TRUE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form)));
  SpoolerForms forms = ReadSpoolerForms(printer);
  // The form's place in the spooler's order is looked up, because the list can hold other forms
  // before it.
  DWORD position = 0;
  for (DWORD j = 0; j < forms.count; ++j)
    if (std::u16string(reinterpret_cast<const char16_t*>(forms.at(j)->pName)) == u"Card 120x180") position = j;
  ASSERT_TRUE(WriteLDCol(printer, 1));

  HostDevmode in, out;
  *in.oem() = ValidPart();
  in.dm()->dmFields = DM_PAPERSIZE | DM_COLLATE;
  // A user form is named by its one-based position with bit 0x1000 set, the same id the
  // capabilities report: position 2 gives 0x1003.
  in.dm()->dmPaperSize = static_cast<short>((position + 1) | 0x1000);
  in.dm()->dmCollate = 1;
  OEMDMPARAM p = Param(&in, &out);
  p.hPrinter = printer;
  ASSERT_EQ(HandleUiDevMode(OEMDM_MERGE, &p), S_OK);
  EXPECT_EQ(+out.dm()->dmPaperSize, +in.dm()->dmPaperSize);
  // The size comes from the form, as the public part names only the id: 120000 thousandths of a
  // millimetre are 1200 tenths.
  EXPECT_EQ(+out.dm()->dmPaperWidth, 1200);
  EXPECT_EQ(+out.dm()->dmPaperLength, 1800);
  EXPECT_EQ(+out.oem()->sizPaper.cx, 1200);
  EXPECT_NE(out.dm()->dmFields & DM_COLLATE, 0u);
  EXPECT_EQ(+out.dm()->dmCollate, 1);

  // A custom size keeps its user size in 0.1 mm and, on this model, in 0.001 inch.
  in.dm()->dmPaperSize = 256;
  in.dm()->dmPaperWidth = 2000;
  in.dm()->dmPaperLength = 3000;
  ASSERT_EQ(HandleUiDevMode(OEMDM_MERGE, &p), S_OK);
  EXPECT_EQ(+out.oem()->nPaperSize, 256);
  EXPECT_EQ(+out.oem()->sizInUserDefPaperMM.cx, 2000);
  // 254 tenths of a millimetre make 1000 thousandths of an inch, and adding 127, half the divisor,
  // rounds to the nearest. So 2000 gives 7874 and 3000 gives 11811.
  EXPECT_EQ(+out.oem()->sizInUserDefPaperIN.cx, (2000 * 1000 + 127) / 254);
  EXPECT_EQ(+out.oem()->sizInUserDefPaperIN.cy, (3000 * 1000 + 127) / 254);
  ClosePrinter(printer);
}

// The per-user ExcelJobCtrl lives in the printer's per-user key, where the user's other per-printer values are,
// whatever the printer is called: the sheet's apply writes it there and every reader (the sheet's start, the
// DEVMODE merge, the rendering plug-in) reads it from there.
TEST_F(DevModeTest, ExcelJobControlOneKeyForEveryReaderAndWriter) {
  // Eight units and 212 more make a name of 220 units, which tests that the key path buffer has
  // room for a long printer name. The second name in the list brings spaces, brackets, # and &,
  // which must reach the key unchanged.
  const std::u16string longName = u"Floor 3 " + std::u16string(212, u'x');
  const std::u16string names[] = {u"Sheets", u"Floor 3 - Colour (A3) #2 & Co.", longName};
  for (const std::u16string& name : names) {
    // The names are plain ASCII, so narrowing them unit by unit loses nothing; the trace shows at
    // most 30 characters of the long one.
    SCOPED_TRACE(std::string(name.begin(), name.begin() + std::min<size_t>(name.size(), 30)));
    const LPCWSTR wide = reinterpret_cast<LPCWSTR>(name.c_str());
    ASSERT_TRUE(PlatformStoreAddPrinter(wide, WSTR("TN47-2 PS"), WSTR("LPT1:")));
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(wide), &printer, nullptr));
    // Nothing has been written yet, so the reader answers with the model's default.
    EXPECT_EQ(GetExcelJobCtrl(printer), static_cast<DWORD>(UiDesc()->ExcelJobCtrlDefault));
    // The key is the printer's per-user key, made by the first write.
    const std::u16string path = u"Software\\" + std::u16string(CompanyName()) + u"\\TN47-2 PS\\" + name;
    WCHAR userKey[kPrinterUserKeyChars] = {};
    ASSERT_TRUE(BuildPrinterUserKeyPath(printer, userKey));
    EXPECT_EQ(std::u16string(userKey), path);
    // Going 1, 0, 1 covers a change in each direction, and the 0 shows that a stored zero is read
    // as a value and not as a missing one.
    for (DWORD value : {1u, 0u, 1u}) {
      ASSERT_EQ(SetExcelJobCtrl(printer, value), 1);
      HKEY key = nullptr;
      // The value is read straight from the registry under the expected path. Comparing only the
      // writer with the reader would also pass if both used the same wrong key.
      ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(path.c_str()), 0, KEY_READ, &key),
                ERROR_SUCCESS);
      // 77 is none of the written values, so a read that leaves the variable alone cannot look
      // like a match.
      DWORD stored = 77, type = 0, size = sizeof(stored);
      EXPECT_EQ(RegQueryValueExW(key, WSTR("ExcelJobCtrl"), nullptr, &type, reinterpret_cast<LPBYTE>(&stored), &size),
                ERROR_SUCCESS);
      RegCloseKey(key);
      EXPECT_EQ(stored, value);
      EXPECT_EQ(GetExcelJobCtrl(printer), value);
    }
    ClosePrinter(printer);
  }
}

}  // namespace
