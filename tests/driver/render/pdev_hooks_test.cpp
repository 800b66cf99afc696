// Per-device state and the drawing hooks, driven in-process with a small host of counting functions.
#include <map>
#include <memory>

#include "hooks.h"
#include "job_values.h"
#include "oem_pdev.h"
#include "oemdev_template.h"
#include "render_fixture.h"
#include "render_state.h"
#include "vdf_writer.h"

using namespace rendertest;

namespace {

// Runs the plug-in's device-context functions and drawing hooks against host functions that only
// count their calls. Ctx builds a context and enables the plug-in on it, which takes the host
// functions from kHostTable; a hook then gets from the surface to the DEVOBJ and on to the
// plug-in's state. Tests compare the counts in g_hostCalls with the fields of that state, to tell
// what was passed on and what was answered by the plug-in. The description is loaded once for the
// HooksTest suite, and the counts are cleared before each of its tests. The last test checks the
// paper rules on bare settings, with nothing enabled.
std::map<ULONG, int> g_hostCalls;

BOOL HostStartPage(SURFOBJ*) { return ++g_hostCalls[INDEX_DrvStartPage], TRUE; }
BOOL HostSendPage(SURFOBJ*) { return ++g_hostCalls[INDEX_DrvSendPage], TRUE; }
BOOL HostStartDoc(SURFOBJ*, LPWSTR, DWORD) { return ++g_hostCalls[INDEX_DrvStartDoc], TRUE; }
BOOL HostEndDoc(SURFOBJ*, FLONG) { return ++g_hostCalls[INDEX_DrvEndDoc], TRUE; }
// The odd answer marks the host: the plug-in's own answers in these tests are 0 and 1, so 0xE5C
// proves that an escape was passed on.
ULONG HostEscape(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) { return ++g_hostCalls[INDEX_DrvEscape], 0xE5C; }
BOOL HostBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*, ROP4) {
  return ++g_hostCalls[INDEX_DrvBitBlt], TRUE;
}
BOOL HostTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  return ++g_hostCalls[INDEX_DrvTextOut], TRUE;
}

const DRVFN kHost[] = {
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&HostStartPage)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&HostSendPage)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&HostStartDoc)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&HostEndDoc)},
    {INDEX_DrvEscape, reinterpret_cast<PFN>(&HostEscape)},
    {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&HostBitBlt)},
    {INDEX_DrvTextOut, reinterpret_cast<PFN>(&HostTextOut)},
};
// The count 7 has to match the entries of kHost. The table type wants a non-const pointer, hence
// the cast.
const DRVENABLEDATA kHostTable = {DDI_DRIVER_VERSION_NT5, 7, const_cast<DRVFN*>(kHost)};

// One device context: DEVMODE with its OEMDEV, DEVOBJ, host records, surface and the plug-in's state.
struct Ctx {
  // The public DEVMODE and the OEMDEV lie in one block, one behind the other. The DEVOBJ keeps
  // pointers into it, so it must not be resized after construction.
  std::vector<BYTE> dm = std::vector<BYTE>(sizeof(DEVMODEW) + sizeof(OEMDEV), 0);
  DEVOBJ devobj{};
  GDIINFO gdi{};
  DEVINFO info{};
  SURFOBJ so{};
  // The setup is a plain function pointer, so the lambdas passed in cannot capture; tests hand
  // them values through static variables. It runs after the defaults are set and before the
  // plug-in is enabled, so enabling sees its changes.
  explicit Ctx(void (*setup)(OEMDEV&, DEVMODEW&) = nullptr) {
    std::memcpy(Dev(), &GetOEMDEVTemplate(), sizeof(OEMDEV));
    Public()->dmOrientation = 1;
    Public()->dmPaperSize = 9;
    Public()->dmPaperWidth = 2100;
    Public()->dmPaperLength = 2970;
    if (setup) setup(*Dev(), *Public());
    devobj.pPublicDM = Public();
    devobj.pOEMDM = Dev();
    gdi.szlPhysSize = {4960, 7014};
    // Each capability word gets one extra bit besides the named one, to show which bits enabling
    // clears and which it leaves.
    gdi.ptlPhysOffset = {100, 120};
    info.flGraphicsCaps = GCAPS_DONTJOURNAL | 1;
    info.flGraphicsCaps2 = GCAPS2_JPEGSRC | 2;
    // The surface and the DEVOBJ are tied together by address, so a Ctx has to stay where it was
    // built.
    so.dhpdev = &devobj;
    devobj.pdevOEM = EnableOemPdev(&devobj, &gdi, &info, &kHostTable, new OemPdev);
  }
  // The state is handed to DisableOemPdev and not deleted here. The members are still alive while
  // this body runs, so the settings can still be read.
  ~Ctx() { DisableOemPdev(&devobj, Pdev()); }
  DEVMODEW* Public() { return reinterpret_cast<DEVMODEW*>(dm.data()); }
  OEMDEV* Dev() { return reinterpret_cast<OEMDEV*>(dm.data() + sizeof(DEVMODEW)); }
  OemPdev* Pdev() { return static_cast<OemPdev*>(devobj.pdevOEM); }
};

// The plug-in's description from a small TRAXQELD.VDF (soft overlays, colour-setting dialog type 2).
class HooksTest : public ::testing::Test {
 protected:
  // The directory is static so that it outlives this function and stays in place while the suite
  // runs.
  static void SetUpTestSuite() {
    static tn47test::TempDir dir;
    vdf::Document d;
    d.Values("FeatureSetting", {{"Dlg_ColorSetting", "TYPE2"}, {"Overlay_DlgType", "SoftOverlay"}});
    WriteBytes(dir.path() / "TRAXQELD.VDF", d.Build());
    auto folder = U16(dir.path()) + u"/";
    LoadRenderPluginVdfFrom(W(folder));
  }
  static void TearDownTestSuite() { UnloadRenderPlugin(); }
  void SetUp() override { g_hostCalls.clear(); }
};

TEST_F(HooksTest, EnableFillsHostSlotsGeometryAndDefaults) {
  Ctx c([](OEMDEV& d, DEVMODEW& dm) {
    d.bNup = 1;
    d.nNup = 2;
    d.nPageLayout = 5;
    d.bPageBorder = 1;
    dm.dmOrientation = 2;
  });
  OemPdev* p = c.Pdev();
  // The slots have the plug-in's own order, not the INDEX_ numbers. Slot 0 is for a function that
  // kHost does not offer and stays null.
  EXPECT_EQ(p->pfnHostDdi[13], reinterpret_cast<PFN>(&HostStartPage));
  EXPECT_EQ(p->pfnHostDdi[15], reinterpret_cast<PFN>(&HostEscape));
  EXPECT_EQ(p->pfnHostDdi[0], nullptr);
  EXPECT_EQ(p->sizPhys[0], 4960);
  EXPECT_EQ(p->sizPhys[1], 7014);
  EXPECT_EQ(p->ptPhysOffset[1], 120);
  EXPECT_EQ(p->nNup, 2u);
  EXPECT_EQ(p->nPageLayout, 5u);
  EXPECT_EQ(p->bPageBorder, 1u);
  EXPECT_EQ(p->nOrientation, 2u);
  // An unset capture file is marked by kNoCaptureFile, so code must compare with that value and
  // not test for zero.
  EXPECT_EQ(p->hCaptureFile, kNoCaptureFile);
  EXPECT_EQ(p->hPalette, nullptr);
  EXPECT_EQ(c.info.flGraphicsCaps2, 2u);  // only the JPEG-source capability goes
  EXPECT_EQ(c.info.flGraphicsCaps, GCAPS_DONTJOURNAL | 1);

  // The N-up value 8 is not taken over: the state counts as having no N-up, even though bNup is
  // set.
  Ctx poster([](OEMDEV& d, DEVMODEW&) { d.bNup = 1, d.nNup = 8; });
  EXPECT_EQ(poster.Pdev()->nNup, 0u);
  // With pass-through off the context becomes a 24-bit raster device: colour depth, halftone
  // format and dither format change together, and the palette made for it is both kept in the
  // state and given out as the default.
  Ctx raster([](OEMDEV& d, DEVMODEW&) { d.bPassthruOff = 1; });
  EXPECT_EQ(raster.gdi.cBitsPixel, 24u);
  EXPECT_EQ(raster.gdi.ulNumColors, 0xFFFFFFFFu);
  EXPECT_EQ(raster.gdi.ulHTOutputFormat, HT_FORMAT_24BPP);
  EXPECT_EQ(raster.info.iDitherFormat, BMF_24BPP);
  EXPECT_NE(raster.Pdev()->hPalette, nullptr);
  EXPECT_EQ(raster.info.hpalDefault, raster.Pdev()->hPalette);
  // Here the extra bit 2, which the first context kept, is cleared as well.
  EXPECT_EQ(raster.info.flGraphicsCaps2, 0u);
}

void StartDoc(Ctx& c) { OEMStartDoc(&c.so, const_cast<LPWSTR>(WSTR("Doc")), 42); }

TEST_F(HooksTest, PageSideAndSheetCounting) {
  struct Case {
    const char* name;
    uint8_t nup;
    uint8_t duplex;
    // Expected values after each of four page starts. For 2-up duplex, page 3 opens side 2, which
    // is the back of sheet 1, so the sheet count stays 1 and the front flag drops to 0. In simplex
    // the same page opens sheet 2, again a front.
    uint32_t sides[4], sheets[4], front[4];
  } cases[] = {
      {"2-up duplex", 1, 2, {1, 1, 2, 2}, {1, 1, 1, 1}, {1, 1, 0, 0}},
      {"2-up simplex", 1, 1, {1, 1, 2, 2}, {1, 1, 2, 2}, {1, 1, 1, 1}},
      {"1-up duplex", 0, 2, {1, 2, 3, 4}, {1, 1, 2, 2}, {1, 0, 1, 0}},
  };
  static uint8_t nup, duplex;
  for (const Case& k : cases) {
    nup = k.nup, duplex = k.duplex;
    Ctx c([](OEMDEV& d, DEVMODEW&) {
      d.bNup = nup != 0;
      d.nNup = nup;
      d.nDuplex = duplex;
      // These are ids that the paper test below finds duplexable.
      d.nPaperSize = 9, d.nOutPaperSize = 357, d.nMediaType = 0;
    });
    StartDoc(c);
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(OEMStartPage(&c.so));
      EXPECT_EQ(c.Pdev()->nSideCount, k.sides[i]) << k.name << " page " << i + 1;
      EXPECT_EQ(c.Pdev()->nSheetCount, k.sheets[i]) << k.name << " page " << i + 1;
      EXPECT_EQ(c.Pdev()->bFrontSide, k.front[i]) << k.name << " page " << i + 1;
    }
    EXPECT_EQ(c.Pdev()->nPageCount, 4u);
    EXPECT_EQ(c.Pdev()->nNupPageCount, 4u);
    // Ending the document moves the page counts to the nPrev fields and starts the page count
    // again from 0.
    OEMEndDoc(&c.so, 0);
    EXPECT_EQ(c.Pdev()->nPrevDocPages, 4u);
    EXPECT_EQ(c.Pdev()->nPrevNupPageCount, 4u);
    EXPECT_EQ(c.Pdev()->nPageCount, 0u);
    EXPECT_EQ(c.Pdev()->bDocStarted, 0u);
  }
  // Three cases of four pages: each page start reached the host exactly once.
  EXPECT_EQ(g_hostCalls[INDEX_DrvStartPage], 12);
}

TEST_F(HooksTest, DocumentNameFirstLineAtMost200Characters) {
  struct Case {
    std::u16string name;
    bool missing;
    std::u16string stored;
  } cases[] = {
      {std::u16string(300, u'a'), false, std::u16string(200, u'a')},
      {u"Report\nsecond line", false, u"Report"},
      {u"", true, u"null"},
  };
  for (const Case& k : cases) {
    Ctx c;
    // A null name is different from an empty one and is stored as the word null. The flag is
    // needed because a string object cannot hold a null pointer.
    OEMStartDoc(&c.so, k.missing ? nullptr : const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(k.name.c_str())), 7);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(c.Pdev()->szDocName)), k.stored);
    EXPECT_EQ(c.Pdev()->dwJobId, 7u);
    // A device context whose document is already started keeps its name and job.
    OEMStartDoc(&c.so, const_cast<LPWSTR>(WSTR("Other")), 8);
    EXPECT_EQ(c.Pdev()->dwJobId, 7u);
  }
}

TEST_F(HooksTest, SuppressionStopsDrawingOnly) {
  Ctx c;
  EXPECT_EQ(OEMEscape(&c.so, OEMESC_QUERY_SUPPRESS, 0, nullptr, 0, nullptr), 0u);
  EXPECT_TRUE(OEMBitBlt(&c.so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(g_hostCalls[INDEX_DrvBitBlt], 1);
  EXPECT_EQ(OEMEscape(&c.so, OEMESC_SUPPRESS_OUTPUT, 0, nullptr, 0, nullptr), 1u);
  // A suppressed drawing call still reports success, so the caller carries on, but the host's
  // count stays at 1.
  EXPECT_TRUE(OEMBitBlt(&c.so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_TRUE(OEMTextOut(&c.so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(g_hostCalls[INDEX_DrvBitBlt], 1);
  EXPECT_EQ(g_hostCalls[INDEX_DrvTextOut], 0);
  // Page starts, page ends and unknown escapes still reach the host while drawing is suppressed.
  OEMStartPage(&c.so);
  OEMSendPage(&c.so);
  EXPECT_EQ(OEMEscape(&c.so, 4242, 0, nullptr, 0, nullptr), 0xE5Cu);
  EXPECT_EQ(g_hostCalls[INDEX_DrvStartPage], 1);
  EXPECT_EQ(g_hostCalls[INDEX_DrvSendPage], 1);
  // Suppressing output and cancelling a form capture show up in each other's query, as this line
  // and the context below check from both sides.
  EXPECT_EQ(OEMEscape(&c.so, OEMESC_QUERY_FORM_CAPTURE_CANCELLED, 0, nullptr, 0, nullptr), 1u);

  Ctx d;
  EXPECT_EQ(OEMEscape(&d.so, OEMESC_CANCEL_FORM_CAPTURE, 0, nullptr, 0, nullptr), 1u);
  EXPECT_EQ(OEMEscape(&d.so, OEMESC_QUERY_SUPPRESS, 0, nullptr, 0, nullptr), 1u);
}

TEST_F(HooksTest, PrivateEscapesCheckTheirBuffers) {
  Ctx c([](OEMDEV& d, DEVMODEW&) { d.nCopies = 3; });
  std::vector<BYTE> out(sizeof(OEMDEV) + 8, 0xAA);
  // A buffer one byte too short gets the answer 0 and is left untouched, not partly filled.
  EXPECT_EQ(OEMEscape(&c.so, OEMESC_GET_OEMDEV, 0, nullptr, sizeof(OEMDEV) - 1, out.data()), 0u);
  EXPECT_EQ(out[0], 0xAA);
  EXPECT_EQ(OEMEscape(&c.so, OEMESC_GET_OEMDEV, 0, nullptr, sizeof(OEMDEV), nullptr), 0u);
  EXPECT_EQ(OEMEscape(&c.so, OEMESC_GET_OEMDEV, 0, nullptr, sizeof(OEMDEV), out.data()), 1u);
  EXPECT_EQ(std::memcmp(out.data(), c.Dev(), sizeof(OEMDEV)), 0);
  // The state is given out as a block of 848 bytes with the capture file at byte 792. Moving
  // fields in OemPdev would break these numbers for whoever reads the block.
  EXPECT_EQ(OEMEscape(&c.so, OEMESC_GET_PDEV, 0, nullptr, 847, out.data()), 0u);
  EXPECT_EQ(OEMEscape(&c.so, OEMESC_GET_PDEV, 0, nullptr, 848, out.data()), 1u);
  EXPECT_EQ(std::memcmp(out.data() + 792, &c.Pdev()->hCaptureFile, 8), 0);

  uint64_t handle = 0x1234;
  // The handle travels as 8 bytes. A shorter input or a null pointer is refused and the old value
  // stays.
  EXPECT_EQ(OEMEscape(&c.so, OEMESC_SET_CAPTURE_FILE, 4, &handle, 0, nullptr), 0u);
  EXPECT_EQ(c.Pdev()->hCaptureFile, kNoCaptureFile);
  EXPECT_EQ(OEMEscape(&c.so, OEMESC_SET_CAPTURE_FILE, 8, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(OEMEscape(&c.so, OEMESC_SET_CAPTURE_FILE, 8, &handle, 0, nullptr), 1u);
  EXPECT_EQ(c.Pdev()->hCaptureFile, 0x1234u);
  // 0x1234 is no real handle, so it is taken out again before the context is disabled.
  c.Pdev()->hCaptureFile = kNoCaptureFile;
  // Private escapes stay inside the plug-in, the refused ones included.
  EXPECT_EQ(g_hostCalls[INDEX_DrvEscape], 0);
}

TEST_F(HooksTest, QueryEscSupport) {
  Ctx raster([](OEMDEV& d, DEVMODEW&) { d.bPassthruOff = 1; });
  Ctx ps;
  struct Case {
    Ctx* ctx;
    uint32_t asked;
    ULONG inSize;
    ULONG answer;
  } cases[] = {
      {&raster, POSTSCRIPT_PASSTHROUGH, 4, 0},
      {&raster, PASSTHROUGH, 4, 0},
      {&raster, SPCLPASSTHROUGH2, 4, 0},
      {&raster, POSTSCRIPT_PASSTHROUGH, 2, 0xE5C},  // only a 4-byte question is answered here
      {&ps, POSTSCRIPT_PASSTHROUGH, 4, 0xE5C},
      {&raster, OEMESC_GET_OEMDEV, 4, 0xE5C},  // questions about the private escapes go to the host
      {&ps, 0x41, 1, 0xE5C},                   // too short to hold an escape number
  };
  // Four of the cases expect the host's answer; the null question after the loop makes the fifth
  // host call.
  int hostCalls = 0;
  for (const Case& k : cases) {
    uint32_t in = k.asked;
    EXPECT_EQ(OEMEscape(&k.ctx->so, QUERYESCSUPPORT, k.inSize, &in, 0, nullptr), k.answer) << k.asked;
    if (k.answer == 0xE5C) ++hostCalls;
  }
  EXPECT_EQ(OEMEscape(&ps.so, QUERYESCSUPPORT, 4, nullptr, 0, nullptr), 0xE5Cu);
  EXPECT_EQ(g_hostCalls[INDEX_DrvEscape], hostCalls + 1);
  // Without TRAXQELU beside the library, the settings-transfer escapes and their questions answer 0.
  std::vector<char> big(8192, 0);
  int result = -1;
  EXPECT_EQ(OEMEscape(&ps.so, OEMESC_SETTING_EXPORT, 8192, big.data(), 4, &result), 0u);
  // The upper half of the question is filled with other bits. The answer is still the plug-in's 0
  // and not the host's, so only the low 16 bits pick the escape.
  uint32_t asked = 0xABCD0000u | OEMESC_SETTING_IMPORT;
  EXPECT_EQ(OEMEscape(&ps.so, QUERYESCSUPPORT, 4, &asked, 0, nullptr), 0u);
  EXPECT_EQ(g_hostCalls[INDEX_DrvEscape], hostCalls + 1);
}

TEST_F(HooksTest, EndDocClosesTheCaptureFileOnlyInCaptureMode) {
  tn47test::TempDir dir;
  for (uint8_t createForm : {0, 1}) {
    static uint8_t cf;
    // The lambda below cannot capture the loop variable, so it reads this static copy.
    cf = createForm;
    Ctx c([](OEMDEV& d, DEVMODEW&) { d.bCreateForm = cf; });
    auto path = U16(dir.path() / ("form" + std::to_string(createForm)));
    HANDLE file = CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    uint64_t h = reinterpret_cast<uintptr_t>(file);
    ASSERT_EQ(OEMEscape(&c.so, OEMESC_SET_CAPTURE_FILE, 8, &h, 0, nullptr), 1u);
    StartDoc(c);
    OEMEndDoc(&c.so, 0);
    if (createForm) {
      // The field goes back to the marker once the file is closed, so the handle is not used or
      // closed a second time.
      EXPECT_EQ(c.Pdev()->hCaptureFile, kNoCaptureFile);
      EXPECT_FALSE(CloseHandle(file));  // closed already
    } else {
      // Outside capture mode the handle still belongs to whoever set it, here the test, which
      // closes it itself.
      EXPECT_EQ(c.Pdev()->hCaptureFile, h);
      EXPECT_TRUE(CloseHandle(file));
    }
  }
}

// ---- ResetPDEV ----

struct ResetCase {
  const char* name;
  void (*change)(OEMDEV& dev, DEVMODEW& dm);
  bool nup;
  // Either 0 or -1 here. It does not follow from the counters alone: a changed watermark gives -1
  // but keeps them, while duplex 0 gives 0 and clears them.
  int32_t resetChange;
  // What the new context holds after the reset. When a change of paper starts a new sheet, the
  // N-up count is rounded up to full sides: five pages at 4-up become 8, while at 1-up they stay
  // 5. With N-up a new orientation is not taken over, so the old value 1 remains.
  uint32_t pageCount, nupPageCount, frontSide, orientation;
};

TEST_F(HooksTest, ResetCarriesTheDocumentAsTheSettingsAllow) {
  static const ResetCase cases[] = {
      {"identical", [](OEMDEV&, DEVMODEW&) {}, true, 0, 5, 5, 1, 1},
      {"watermark text", [](OEMDEV& d, DEVMODEW&) { d.WmkInfo.szWmkStr[0] = u'Z'; }, true, -1, 5, 5, 1, 1},
      {"orientation with N-up", [](OEMDEV&, DEVMODEW& m) { m.dmOrientation = 2; }, true, 0, 5, 5, 1, 1},
      {"orientation without N-up", [](OEMDEV&, DEVMODEW& m) { m.dmOrientation = 2; }, false, -1, 0, 5, 0, 2},
      {"paper size", [](OEMDEV&, DEVMODEW& m) { m.dmPaperSize = 8; }, true, -1, 0, 8, 0, 1},
      {"duplex 3", [](OEMDEV& d, DEVMODEW&) { d.nDuplex = 3; }, true, -1, 0, 8, 0, 1},
      {"duplex 0", [](OEMDEV& d, DEVMODEW&) { d.nDuplex = 0; }, true, 0, 0, 0, 0, 1},
  };
  for (const ResetCase& k : cases) {
    // The old context: 4-up (or 1-up), five pages started.
    static bool nup;
    nup = k.nup;
    Ctx a([](OEMDEV& d, DEVMODEW&) { d.bNup = nup, d.nNup = 2, d.nDuplex = 1; });
    StartDoc(a);
    for (int i = 0; i < 5; ++i) OEMStartPage(&a.so);
    // Values that a fresh context would not have, so finding them later proves they were carried
    // over.
    a.Pdev()->qwJobValue = 99;
    a.Pdev()->bSuppressOutput = 1;
    static void (*change)(OEMDEV&, DEVMODEW&);
    change = k.change;
    // The new context starts from the same settings as the old one, so the case's change is the
    // only difference the reset can find.
    Ctx b([](OEMDEV& d, DEVMODEW& m) {
      d.bNup = nup, d.nNup = 2, d.nDuplex = 1;
      change(d, m);
    });
    // Both contexts are enabled at this point, as the reset reads the old state and writes the new
    // one.
    EXPECT_EQ(ResetOemPdev(&a.devobj, &b.devobj), 1);
    OemPdev* p = b.Pdev();
    EXPECT_EQ(p->bDocStarted, 1u) << k.name;
    EXPECT_EQ(p->bResetPending, 1u) << k.name;
    // The document's page total survives a reset even in the cases where nPageCount starts again
    // at 0.
    EXPECT_EQ(p->nDocPages, 5u) << k.name;
    EXPECT_EQ(p->dwJobId, 42u) << k.name;
    EXPECT_EQ(p->qwJobValue, 99u) << k.name;
    EXPECT_EQ(p->bSuppressOutput, 1u) << k.name;
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(p->szDocName)), u"Doc");
    EXPECT_EQ(p->nResetChange, k.resetChange) << k.name;
    EXPECT_EQ(p->nPageCount, k.pageCount) << k.name;
    EXPECT_EQ(p->nNupPageCount, k.nupPageCount) << k.name;
    EXPECT_EQ(p->bFrontSide, k.frontSide) << k.name;
    EXPECT_EQ(p->nOrientation, k.orientation) << k.name;
  }
  // A context without a started document carries nothing.
  Ctx idle;
  Ctx fresh;
  fresh.Pdev()->nOrientation = 1;
  // Having nothing to carry is not a failure: the result is still 1.
  EXPECT_EQ(ResetOemPdev(&idle.devobj, &fresh.devobj), 1);
  EXPECT_EQ(fresh.Pdev()->bDocStarted, 0u);
  EXPECT_EQ(fresh.Pdev()->bResetPending, 0u);
  EXPECT_EQ(fresh.Pdev()->hCaptureFile, kNoCaptureFile);
}

// A job's authentication answers live with its device context: a reset hands them to the new context and
// disabling the context forgets them, so nothing of one job stays behind for the next.
TEST_F(HooksTest, JobAuthenticationAnswersFollowResetAndGoWithDisable) {
  auto a = std::make_unique<Ctx>();
  // With true the answers are created if the context has none; with false they are only looked up,
  // and null means there are none.
  JobAuthState* st = DeviceJobAuthState(&a->devobj, true);
  ASSERT_NE(st, nullptr);
  st->bRead = 1;
  st->userAuth[0] = 0x5a;
  auto b = std::make_unique<Ctx>();
  EXPECT_EQ(ResetOemPdev(&a->devobj, &b->devobj), 1);
  // The answers are moved, not copied: after the reset the old context has none.
  EXPECT_EQ(DeviceJobAuthState(&a->devobj, false), nullptr);
  JobAuthState* moved = DeviceJobAuthState(&b->devobj, false);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->bRead, 1);
  EXPECT_EQ(moved->userAuth[0], 0x5a);
  // The address is saved before the context goes away. It then serves the probe only as a key, and
  // looking it up must find nothing.
  const void* gone = b->devobj.pdevOEM;
  b.reset();  // DisablePDEV
  DEVOBJ probe{};
  probe.pdevOEM = const_cast<void*>(gone);
  EXPECT_EQ(DeviceJobAuthState(&probe, false), nullptr);
}

TEST(PaperDuplexable, PapersSizesAndMedia) {
  struct Case {
    // The output paper and the media can each rule a paper out: paper 9 passes with output paper
    // 357 but not with 20, and media 265 rejects a custom size that passes with media 0.
    int16_t paper, outPaper, mediaType;
    int16_t userW, userL, dmW, dmL;
    int expected;
  } cases[] = {
      {256, 357, 0, 2000, 3000, 0, 0, 1},       // custom size inside the range
      {256, 357, 265, 2000, 3000, 0, 0, 0},     // media that cannot be turned
      {256, 357, 0, 1000, 3000, 0, 0, 0},       // too narrow
      {70, 357, 0, 0, 0, 2100, 2970, 1},        // a paper tested by the DEVMODE's size
      {70, 357, 0, 2000, 3000, 2970, 4200, 0},  // the DEVMODE's size, not the user size, counts
      {9, 357, 0, 0, 0, 2970, 4200, 1},         // A4 is accepted without a size
      {11, 357, 0, 0, 0, 2100, 2970, 0},        // never duplexable
      {1, 357, 0, 0, 0, 0, 0, 1},               // accepted without a size
      {9, 20, 0, 0, 0, 2100, 2970, 0},          // output paper id decides
  };
  for (const Case& k : cases) {
    std::vector<BYTE> dm(sizeof(DEVMODEW) + sizeof(OEMDEV), 0);
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    auto* dev = reinterpret_cast<OEMDEV*>(dm.data() + sizeof(DEVMODEW));
    dev->nPaperSize = k.paper;
    dev->nOutPaperSize = k.outPaper;
    dev->nMediaType = k.mediaType;
    // The user size counts only for the custom paper 256; other papers that need a size are judged
    // by the DEVMODE's. So 2000 by 3000 passes in the first row but does not help paper 70 in the
    // fifth.
    dev->sizInUserDefPaperMM = {k.userW, k.userL};
    pub->dmPaperWidth = k.dmW;
    pub->dmPaperLength = k.dmL;
    // No plug-in state is attached: the check works from the two settings blocks alone.
    DEVOBJ devobj{};
    devobj.pPublicDM = pub;
    devobj.pOEMDM = dev;
    EXPECT_EQ(IsPaperDuplexable(&devobj), k.expected) << k.paper << "/" << k.outPaper << "/" << k.mediaType;
  }
}

}  // namespace
