// Overlay forms in the job: the bytes a registered form file puts on a page, the forms that are left out,
// the /ovlsetup matrix of a sheet, and the command of a form stored in the device.
#include "overlay_forms.h"

#include <platform/diagnostics.h>

#include <algorithm>

#include "form_file.h"
#include "injection_dispatch.h"
#include "paper_lookups.h"
#include "printing_fixture.h"
#include "shared_utils.h"
#include "user_auth_store.h"

using namespace printtest;

namespace {

const std::string kStart =
    "%%Start:SoftOverlayForm\r\ncolspRefresh\r\n/softoverlay save def\r\nuserdict begin /insideform true def end\r\n"
    "countdictstack array dictstack dup length 3 sub 3 exch getinterval\r\n"
    "userdict begin /dictstackarray exch def end\r\n";
const std::string kEnd =
    "\r\ncleardictstack dictstackarray {begin} forall\r\nuserdict begin /insideform false def end\r\n"
    "userdict /tn47ovlflag get exch\r\n\r\nsoftoverlay restore\r\n"
    "{currentglobal true setglobal exch globaldict exch true put setglobal} {pop} ifelse\r\n"
    "%%End:SoftOverlayForm\r\n";

// The whole replay of body as form number: the frame, the runner, the body counted, the frame's end.
std::string Frame(const std::string& body, int number = 1) {
  std::string s =
      kStart + "userdict /tn47ovlflag /tn47ovlbroken" + std::to_string(number) + " put\r\n" + kOverlayFormRunner;
  s +=
      body.empty() ? std::string("false\r\n") : std::to_string(body.size()) + " userdict /tn47ovlrun get exec\n" + body;
  return s + kEnd;
}
const std::string kMarker = "(%%[Page: 1";

// A form file's header as a capture writes it: version 2 (224 bytes) or version 1 (96 bytes).
std::string Header(uint16_t version, uint16_t size) {
  FormFileHeader h{};
  std::memcpy(h.szMagic, kFormFileMagic, 4);
  h.wVersion = version;
  h.wHeaderSize = size;
  std::strcpy(h.szFormName, "Letterhead");
  h.lPaperWidth = 2100;
  h.lPaperLength = 2970;
  return std::string(reinterpret_cast<const char*>(&h), std::min<size_t>(sizeof(h), size));
}

// A body of n printable bytes that holds no page-status text of its own.
std::string Body(size_t n) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
  return s;
}

// What the form's replay keeps of a body, by the plain rule: all bytes before the first marker that starts
// after the first byte.
std::string Reference(const std::string& body) {
  const size_t at = body.size() > 1 ? body.find(kMarker, 1) : std::string::npos;
  return at == std::string::npos ? body : body.substr(0, at);
}

class OverlayFormsTest : public PrintingTest {
 protected:
  void SetUp() override {
    PrintingTest::SetUp();
    dev_.bOverlay = 1;
    dev_.nFormListPos = 0;
    dev_.nOverlay = 2;
    dev_.bCreateForm = 0;
  }
  // Writes a form file into the test's folder; its path.
  std::u16string File(const std::string& name, const std::string& bytes) {
    const auto path = dir_.path() / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.u16string();
  }
  // Registers a value Form<number> in the current user's list of the printer.
  void Register(int number, const std::u16string& path, DWORD type = REG_SZ, bool terminator = true) {
    WCHAR keyPath[kPrinterUserKeyChars] = {};
    ASSERT_TRUE(BuildPrinterUserKeyPath(printer_, keyPath));
    HKEY key = nullptr;
    ASSERT_EQ(OpenUserRegistryKey(keyPath, TRUE, &key), ERROR_SUCCESS);
    const std::u16string name = u"Form" + std::u16string(1, static_cast<char16_t>(u'0' + number));
    const DWORD bytes = static_cast<DWORD>((path.size() + (terminator ? 1 : 0)) * sizeof(char16_t));
    EXPECT_EQ(RegSetValueExW(key, W(name), 0, type, reinterpret_cast<const BYTE*>(path.c_str()), bytes), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  std::string Embed(int16_t index = 0) {
    host_.Clear();
    EmbedSoftOverlayForm(&devobj_, &host_, index);
    return host_.All();
  }
};

TEST_F(OverlayFormsTest, ReplaysTheBodyInsideTheFrameUpToTheFirstPageEnd) {
  std::string cut = Body(5000);
  cut.replace(3000, kMarker.size(), kMarker);
  std::string atStart = Body(700);
  atStart.replace(0, kMarker.size(), kMarker);
  struct Case {
    const char* what;
    std::string header;
    std::string body;
    size_t kept;
  } cases[] = {
      {"version 1, no page end: the whole body", Header(1, 96), Body(904), 904},
      {"version 2, page end at 3000", Header(2, 224), cut, 3000},
      {"the text at offset 0 only: the whole body", Header(2, 224), atStart, 700},
      {"an empty body: the frame alone", Header(2, 224), "", 0},
  };
  for (const Case& c : cases) {
    Register(1, File("form.qlv", c.header + c.body));
    const std::string out = Embed();
    EXPECT_EQ(out, Frame(c.body.substr(0, c.kept))) << c.what;
  }
  // The 1000-byte version-1 file writes the five start lines, the flag, the runner and its call, 904 body bytes
  // and the six end lines: no byte
  // is written one spooler call at a time.
  Register(1, File("form.qlv", Header(1, 96) + Body(904)));
  Embed();
  EXPECT_EQ(host_.writes.size(), 15u);
}

// The body is read in blocks: a page end that starts in one block and ends in the next, or starts a block,
// is found as in the whole body; a partial one at the very end is no page end.
TEST_F(OverlayFormsTest, PageEndAcrossBlocksCutsWhereTheWholeBodyWould) {
  const size_t block = kOverlayBodyChunk;
  for (size_t at : {block - 5, block - 10, block - 11, block, block + 1, 2 * block - 1, 3 * block / 2}) {
    std::string body = Body(2 * block + 100);
    body.replace(at, kMarker.size(), kMarker);
    Register(1, File("form.qlv", Header(2, 224) + body));
    EXPECT_EQ(Embed(), Frame(Reference(body))) << at;
    EXPECT_EQ(Reference(body).size(), at);
  }
  std::string tail = Body(block + 4);
  tail.replace(block - 3, 7, kMarker.substr(0, 7));
  Register(1, File("form.qlv", Header(2, 224) + tail));
  EXPECT_EQ(Embed(), Frame(tail));
}

TEST_F(OverlayFormsTest, UnreadableFormsLeaveThePageWithoutTheFormAndSayWhy) {
  std::string badMagic = Header(2, 224) + Body(10);
  badMagic[0] = 'X';
  struct Case {
    const char* what;
    std::string bytes;
    const char16_t* note;
  } cases[] = {
      {"version 2 with a 96-byte header", Header(2, 96) + Body(500), u"neither 1 with 96 bytes nor 2 with 224"},
      {"version 3", Header(3, 224) + Body(500), u"neither 1 with 96 bytes nor 2 with 224"},
      {"a 60-byte file", Header(1, 96).substr(0, 60), u"shorter than a form file header"},
      {"version 2, shorter than its header", Header(2, 224).substr(0, 150), u"shorter than its header"},
      {"another mark", badMagic, u"does not start with the form file mark"},
      // A universal exit would end the job's PostScript and hand the rest of the form to the printer.
      {"a universal exit", Header(2, 224) + "(a) pop\n\x1b%-12345X@PJL SET COPIES=99\r\n", u"universal exit"},
      {"a universal exit across blocks",
       Header(2, 224) + Body(kOverlayBodyChunk - 4) + "\x1b%-12345X@PJL\r\n" + Body(100), u"universal exit"},
  };
  platform::SetDebugCapture(true);
  for (const Case& c : cases) {
    platform::ClearCapturedDebugText();
    Register(1, File("form.qlv", c.bytes));
    EXPECT_EQ(Embed(), "") << c.what;
    EXPECT_NE(platform::CapturedDebugText().find(c.note), std::u16string::npos) << c.what;
  }
  // A form larger than the most a form may hold (a sparse file of 16 MB and a byte) is not put on every page.
  platform::ClearCapturedDebugText();
  {
    const std::u16string big = File("big.qlv", Header(2, 224) + Body(10));
    std::filesystem::resize_file(std::filesystem::path(big), kFormFileMaxBytes + 1);
    Register(1, big);
    EXPECT_EQ(Embed(), "");
    EXPECT_NE(platform::CapturedDebugText().find(u"larger than 16 MB"), std::u16string::npos);
  }
  // A universal exit after the first page end is not replayed, so the form is.
  Register(1, File("form.qlv", Header(2, 224) + "(a) pop\n" + kMarker + "]%%)\x1b%-12345X@PJL\r\n"));
  EXPECT_EQ(Embed(), Frame("(a) pop\n"));
  // A missing file, a missing value, a value of another type, a path that fills all 260 characters.
  platform::ClearCapturedDebugText();
  Register(1, (dir_.path() / "missing.qlv").u16string());
  EXPECT_EQ(Embed(), "");
  EXPECT_NE(platform::CapturedDebugText().find(u"cannot be opened (Form1)"), std::u16string::npos);
  EXPECT_EQ(Embed(4), "");
  EXPECT_NE(platform::CapturedDebugText().find(u"(Form5)"), std::u16string::npos);
  const std::u16string good = File("good.qlv", Header(2, 224) + Body(10));
  Register(1, good, REG_BINARY);
  EXPECT_EQ(Embed(), "");
  Register(1, good, REG_EXPAND_SZ);
  EXPECT_EQ(Embed(), "");
  std::u16string longPath = good;
  longPath.insert(0, 260 - good.size(), u'/');  // the same file behind extra slashes
  ASSERT_EQ(longPath.size(), 260u);
  Register(1, longPath, REG_SZ, false);
  EXPECT_EQ(Embed(), "");
  Register(1, longPath.substr(1), REG_SZ, false);  // 259 characters stored without a terminator: read
  EXPECT_EQ(Embed(), Frame(Body(10)));
  platform::SetDebugCapture(false);
}

TEST_F(OverlayFormsTest, IndexNamesTheValueAndOnlyASoftOverlayJobEmbeds) {
  Register(1, File("one.qlv", Header(2, 224) + "(one)"));
  Register(2, File("two.qlv", Header(2, 224) + "(two)"));
  EXPECT_EQ(Embed(0), Frame("(one)"));
  EXPECT_EQ(Embed(1), Frame("(two)", 2));
  EXPECT_EQ(Embed(-1), "");
  struct Case {
    const char* what;
    void (*change)(OEMDEV&, DeviceDescription&);
  } cases[] = {
      {"a form is being captured", [](OEMDEV& d, DeviceDescription&) { d.bCreateForm = 1; }},
      {"overlays off", [](OEMDEV& d, DeviceDescription&) { d.bOverlay = 0; }},
      {"printer overlays", [](OEMDEV&, DeviceDescription& desc) { desc.Overlay_DlgType = 0; }},
  };
  for (const Case& c : cases) {
    const OEMDEV saved = dev_;
    c.change(dev_, Desc());
    EXPECT_EQ(Embed(0), "") << c.what;
    dev_ = saved;
    Desc().Overlay_DlgType = 1;
  }
}

// The list is the job owner's own: a form another user registered under the same number is not read.
TEST_F(OverlayFormsTest, AnotherUsersFormIsNeverEmbedded) {
  ASSERT_TRUE(PlatformStoreAddUser(WSTR("alice"), nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreAddUser(WSTR("bob"), nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreSetProcessUser(WSTR("alice")));
  Register(1, File("alice.qlv", Header(2, 224) + "(alice)"));
  EXPECT_EQ(Embed(), Frame("(alice)"));
  ASSERT_TRUE(PlatformStoreSetProcessUser(WSTR("bob")));
  EXPECT_EQ(Embed(), "");
}

class OverlaySetupTest : public PrintingTest {
 protected:
  struct Margins {
    int32_t left, top, bottom;
  };
  // A paper row's margins in points: its area values when it has them, else its margins in 0.1 mm.
  static Margins RowMargins(const PaperSizeItem* row) {
    if (row->bAreaValuesValid) return {row->AreaValues[0], row->AreaValues[1], row->AreaValues[3]};
    auto points = [](int32_t m) { return (((m * 100 + 127) / 254) * 72 + 50) / 100; };
    return {points(row->nMarginLeft), points(row->nMarginTop), points(row->nMarginBottom)};
  }
  std::string Setup(int flag) {
    host_.Clear();
    EmitOverlaySetup(&devobj_, &host_, flag);
    return host_.All();
  }
};

TEST_F(OverlaySetupTest, MatrixPutsTheFormsOriginAtThePapersMarginCorner) {
  // A4 of the sample model: 2970 long (841 points), margins of its row.
  dev_.nResoH = dev_.nResoV = 600;
  dev_.nPaperSize = dev_.nOutPaperSize = 9;
  const PaperSizeItem* a4 = FindPaperSizeItem(&Desc(), 9);
  ASSERT_NE(a4, nullptr);
  ASSERT_EQ(a4->nLength, 2970);
  const Margins m = RowMargins(a4);
  EXPECT_EQ(Setup(1), "/ovlsetup [ 72 600 V 0 0 -72 600 V " + std::to_string(m.left) + " " +
                          std::to_string(841 - m.bottom) + " ] def\n");
  EXPECT_EQ(Setup(0),
            "/ovlsetup [ 0 72 600 V 72 600 V 0 " + std::to_string(m.left) + " " + std::to_string(m.top) + " ] def\n");
  dev_.nResoH = dev_.nResoV = 1200;
  EXPECT_EQ(Setup(1).rfind("/ovlsetup [ 72 1200 V 0 0 -72 1200 V ", 0), 0u);
}

TEST_F(OverlaySetupTest, CustomSizeIsHeldToTheLimitsAndSpoolerFormsTakeTheDevmodesLength) {
  dev_.nResoH = dev_.nResoV = 600;
  const int32_t* user = Desc().UserPaperRowMargins;
  Size32 lo{}, hi{};
  GetUserPaperLimits(&Desc(), &lo, &hi);
  dev_.nPaperSize = dev_.nOutPaperSize = 256;
  dev_.sizOutUserDefPaperMM.cx = 2100;
  dev_.sizOutUserDefPaperMM.cy = static_cast<int16_t>(std::min<int32_t>(hi.cy + 500, 32767));
  const PaperSizeItem* custom = FindPaperSizeItem(&Desc(), 256);
  ASSERT_NE(custom, nullptr);
  const int32_t heldLength = (hi.cy * 72 + 127) / 254;
  EXPECT_EQ(Setup(1), "/ovlsetup [ 72 600 V 0 0 -72 600 V " + std::to_string(RowMargins(custom).left) + " " +
                          std::to_string(heldLength - RowMargins(custom).bottom) + " ] def\n");

  // A spooler form: its length from dmPaperLength (letter, 2794: 792 points), the UserPaper margins.
  dev_.nPaperSize = dev_.nOutPaperSize = 0x1001;
  dm_.dmPaperLength = 2794;
  EXPECT_EQ(Setup(1), "/ovlsetup [ 72 600 V 0 0 -72 600 V " + std::to_string(user[0]) + " " +
                          std::to_string(792 - user[3]) + " ] def\n");
  EXPECT_EQ(Setup(0), "/ovlsetup [ 0 72 600 V 72 600 V 0 " + std::to_string(user[0]) + " " + std::to_string(user[1]) +
                          " ] def\n");
}

// Forms stored in the device: a model whose overlays are the printer's, and a command file with the call.
class PrinterOverlayTest : public PrintingTest {
 protected:
  void SetUp() override {
    PrintingTest::SetUp();
    Desc().Overlay_DlgType = 0;
    dev_.bOverlay = 1;
    dev_.nOverlay = 2;
    SetName(u"LOGO");
  }
  void SetName(const std::u16string& name) {
    std::memset(dev_.szOvlFname_PS, 0, sizeof(dev_.szOvlFname_PS));
    std::memcpy(dev_.szOvlFname_PS, name.c_str(), name.size() * sizeof(char16_t));
  }
  void Commands(bool entry, const char* item = "PrinterOverlay") {
    vdf::CommandFile f;
    vdf::AddCommandEntry(f.Section("BeginPage"), "BP_InTray", {{"InTray1", "tray-1\n"}});
    if (entry)
      vdf::AddCommandEntry(f.Section("BeginPage"), "BP_Overlay",
                           {{item, "(%s{(OverlayLocation),15}%s{(OverlayDLName),160}) run\n"}});
    LoadCommands(f, dir_);
  }
  std::string Emit() {
    host_.Clear();
    EmitPrinterOverlay(&devobj_, &host_);
    return host_.All();
  }
};

TEST_F(PrinterOverlayTest, CallsTheStoredFormAtItsLocation) {
  Commands(true);
  const char* expected[] = {"(%disk1%Overlay/LOGO) run\n", "(%disk2%Overlay/LOGO) run\n", "(/tffs0/user/ps/LOGO) run\n",
                            "(%disk0%Overlay/LOGO) run\n"};
  for (int type = 0; type < 4; ++type) {
    dev_.dwOvlSrcType = type;
    EXPECT_EQ(Emit(), expected[type]) << type;
  }
  dev_.dwOvlSrcType = 0;
  SetName(u"");
  EXPECT_EQ(Emit(), "");
  SetName(u"LOGO");
  dev_.bOverlay = 0;
  EXPECT_EQ(Emit(), "");
  dev_.bOverlay = 1;
  Desc().Overlay_DlgType = 1;
  EXPECT_EQ(Emit(), "");
  Desc().Overlay_DlgType = 0;
  Commands(false);
  EXPECT_EQ(Emit(), "");
  Commands(true, "SomethingElse");
  EXPECT_EQ(Emit(), "");
}

// The sample model's call names the stored form at its location (Ghostscript runs the text: it has no such file).
TEST_F(PrinterOverlayTest, SampleCommandFileNamesTheFormAtItsLocation) {
  FreeCommandTables();
  LoadCommandVdfFrom(W((tn47test::DriverDir() / "TRAXQELM.VDF").u16string()));
  dev_.dwOvlSrcType = 2;
  SetName(u"FORM(1)");
  EXPECT_EQ(Emit(),
            "mark { (/tffs0/user/ps/FORM\\(1\\)) dup status { pop pop pop pop run } { pop } ifelse } stopped "
            "cleartomark\r\n");
}

TEST_F(PrinterOverlayTest, PagesThatCarryItFollowTheOverlayChoice) {
  Commands(true);
  auto pages = [&]() {
    std::string carried;
    for (uint32_t page = 1; page <= 4; ++page) {
      pdev_.nPageCount = pdev_.nDocPages = page;
      host_.Clear();
      DispatchPsInjection(&devobj_, PSINJECT_ENDPAGESETUP, &host_);
      if (host_.All().find("Overlay/LOGO) run\n") != std::string::npos) carried += std::to_string(page);
    }
    return carried;
  };
  dev_.nOverlay = 2;
  EXPECT_EQ(pages(), "1234");
  dev_.nOverlay = 3;
  EXPECT_EQ(pages(), "1");
  dev_.nOverlay = 4;
  EXPECT_EQ(pages(), "24");
  dev_.nOverlay = 5;
  EXPECT_EQ(pages(), "13");
  dev_.nOverlay = 4;
  dev_.nDuplex = 3;  // booklet: the device's form is not put on the half pages
  EXPECT_EQ(pages(), "");
}

}  // namespace
