// The default OEMDEV built from a description file: the template where nothing is said, each
// feature section's default where one is.
#include "oemdev_builder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "builder_tables.h"
#include "library_kind.h"
#include "oemdev_fixture.h"
#include "oemdev_template.h"
#include "test_support.h"
#include "vdf_text.h"

namespace {

using oemdevtest::OpenedModel;

// The template with the fields that run without a section set as an empty file sets them.
OEMDEV TemplateAsFromEmptyFile() {
  OEMDEV t = GetOEMDEVTemplate();
  // These four fields are set by steps that run even when their sections are absent: automatic
  // binding (14), mode 4 for both covers, and no page number on the cover. The template itself has
  // 0, 1 and 1 for binding, front cover and cover page number.
  t.nBinding = 14;
  t.nFrontCoverMode = 4;
  t.nBackCoverMode = 4;
  t.DateTimePageNo.nPN_PrintCover = 0;
  return t;
}

::testing::AssertionResult SameBytes(const OEMDEV& a, const OEMDEV& b) {
  // Compares raw bytes, so a change in any field shows up, even one that no test names. The
  // reported offset is the place to look up in the record's layout; the bytes are printed as
  // numbers, not characters.
  const auto* x = reinterpret_cast<const uint8_t*>(&a);
  const auto* y = reinterpret_cast<const uint8_t*>(&b);
  for (size_t i = 0; i < sizeof(OEMDEV); ++i)
    if (x[i] != y[i])
      return ::testing::AssertionFailure()
             << "first difference at byte " << i << ": " << int(x[i]) << " vs " << int(y[i]);
  return ::testing::AssertionSuccess();
}

// Opens the model, builds into the shared default record and returns a copy, so a later build
// can't change what a test already holds. The file check is an EXPECT because a fatal ASSERT can't
// be used in a function that returns a value.
OEMDEV Build(const vdf::Document& doc, const char* paperKeyword = nullptr) {
  OpenedModel m(doc);
  EXPECT_NE(m.file, nullptr);
  BuildDefaultOEMDEV(m.file, m.desc, paperKeyword);
  return DefaultOEMDEV();
}

TEST(OemdevBuilder, MissingFileLeavesTheWholeTemplate) {
  DefaultOEMDEV().nCopies = 77;  // a previous build must not leak through
  // Without a file no step runs at all, so even the fields that an empty file would change keep
  // the template's values: binding stays 0 here, not 14.
  BuildDefaultOEMDEV(nullptr, nullptr, nullptr);
  const OEMDEV& d = DefaultOEMDEV();
  EXPECT_TRUE(SameBytes(d, GetOEMDEVTemplate()));
  const auto* bytes = reinterpret_cast<const uint8_t*>(&d);
  uint32_t size;
  // The header is read by byte offset rather than by field name, which pins the layout itself:
  // size at 0, signature at 4, strings at 16 and 32. The signature is compared as four bytes,
  // without counting on a terminator.
  std::memcpy(&size, bytes, 4);
  EXPECT_EQ(size, 7520u);
  EXPECT_EQ(std::memcmp(bytes + 4, "SPLX", 4), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 16), "TN47-2");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 32), "PS");
  // The unary plus makes a plain value of the field, so the macro binds its reference to a
  // temporary and not to the member. It also makes byte-sized fields print as numbers.
  EXPECT_EQ(+d.nPaperSize, 9);
  EXPECT_EQ(+d.sizPaper.cx, 2100);
  EXPECT_EQ(+d.sizPaper.cy, 2970);
  EXPECT_EQ(+d.rcMargin.left, 43);
  EXPECT_EQ(+d.rcMargin.bottom, 43);
  EXPECT_EQ(+d.nDefaultSource, 7);
  EXPECT_EQ(+d.nBinding, 0);
  EXPECT_EQ(+d.nFrontCoverMode, 1);
  EXPECT_EQ(+d.DateTimePageNo.nPN_PrintCover, 1);
  EXPECT_EQ(+d.dwChecksum, 0u);
}

TEST(OemdevBuilder, EmptyFileGivesTheTemplateButTheStepsWithoutSections) {
  vdf::Document empty;
  const OEMDEV d = Build(empty);
  EXPECT_TRUE(SameBytes(d, TemplateAsFromEmptyFile()));
  // The comparison above already covers these fields. They are repeated by name so that a failure
  // says which step went wrong instead of giving a byte offset.
  EXPECT_EQ(+d.nBinding, 14);
  EXPECT_EQ(+d.nFrontCoverMode, 4);
  EXPECT_EQ(+d.nBackCoverMode, 4);
  EXPECT_EQ(+d.DateTimePageNo.nPN_PrintCover, 0);
  // With no cover settings in the file, both option lists hold the entries ending in _PJL.
  EXPECT_STREQ(FrontCoverOptionList()[0].szKeyword, "Blank_FCover_PJL");
  EXPECT_STREQ(BackCoverOptionList()[1].szKeyword, "Print_BCover_PJL");
  EXPECT_EQ(GetDefaultRetentionCount(), 0);
}

vdf::Document PaperDoc() {
  vdf::Document d;
  // Sizes are in 0.1 mm and margins run left, top, right, bottom. Each margin differs, so a
  // swapped pair is noticed. Letter is the default although A4 comes first, which tells the named
  // default from the first record.
  auto& paper = d.Options("PaperSize", "paper");
  paper.Add("A4", u"A4")
      .Set("id", 9)
      .Set("width", 2100)
      .Set("length", 2970)
      .Set("margins", std::vector<int32_t>{40, 41, 42, 44});
  paper.Add("Letter", u"Letter")
      .Set("id", 1)
      .Set("width", 2159)
      .Set("length", 2794)
      .Set("margins", std::vector<int32_t>{50, 51, 52, 53});
  paper.Default("Letter");
  return d;
}

// Run alone (as the suite runs each test), the build here comes before any use of the default record: what
// it built, not the template, is what later users find, on any thread.
TEST(OemdevBuilder, ABuildBeforeAnyUseIsWhatLaterUsersFind) {
  vdf::Document doc;
  OpenedModel m(doc);
  ASSERT_NE(m.file, nullptr);
  BuildDefaultOEMDEV(m.file, m.desc, nullptr);
  const OEMDEV expected = TemplateAsFromEmptyFile();
  // If the two were equal, the test could not tell a kept build from a record filled again from
  // the template.
  ASSERT_FALSE(SameBytes(expected, GetOEMDEVTemplate()));
  std::vector<std::thread> threads;
  // Holds int and not bool, because vector<bool> packs its elements into shared words and the
  // threads would race when writing neighbours. Each thread writes only its own element, and the
  // results are read after every join.
  std::vector<int> same(4, 0);
  for (size_t i = 0; i < same.size(); ++i)
    threads.emplace_back([&, i] { same[i] = std::memcmp(&DefaultOEMDEV(), &expected, sizeof(OEMDEV)) == 0; });
  for (std::thread& t : threads) t.join();
  for (int s : same) EXPECT_TRUE(s);
}

// The edge cases of the builder, each a small description file and what it must give.
TEST(OemdevBuilder, EdgeCases) {
  // One row of the table. The document is a function, so it is built only when its turn comes;
  // check gets a copy of the finished record. A null paperKeyword leaves the choice of paper to
  // the section.
  struct Case {
    const char* what;
    std::function<vdf::Document()> doc;
    const char* paperKeyword;
    std::function<void(const OEMDEV&)> check;
  };
  const Case cases[] = {
      {"no PaperSize section gives A4",
       [] {
         // The MediaType section only makes the file non-empty. The keyword "Letter" has no
         // PaperSize list to match against, so the result is the template's A4 with margins of 43.
         vdf::Document d;
         d.Options("MediaType", "r156").Add("Plain", u"Plain", 257);
         return d;
       },
       "Letter",
       [](const OEMDEV& d) {
         EXPECT_EQ(+d.nPaperSize, 9);
         EXPECT_EQ(+d.sizPaper.cx, 2100);
         EXPECT_EQ(+d.sizPaper.cy, 2970);
         EXPECT_EQ(+d.rcMargin.left, 43);
         EXPECT_EQ(+d.rcMargin.top, 43);
         EXPECT_EQ(+d.rcMargin.right, 43);
         EXPECT_EQ(+d.rcMargin.bottom, 43);
       }},
      {"range defaults far beyond any size give their inch values without overflow",
       [] {
         vdf::Document d;
         // The metric fields keep the low 16 bits of the default: 1633905012 gives 26996, and
         // INT32_MIN gives 0. In 0.001 inch the first would be about 6.4 billion, so it is held at
         // 2147483647, whose low 16 bits read as -1.
         d.Range("BindShift_Front", 0, INT32_MAX, 1633905012);
         d.Range("ImgShiftPrn_BackV", INT32_MIN, 0, INT32_MIN);
         return d;
       },
       nullptr,
       [](const OEMDEV& d) {
         EXPECT_EQ(+d.nBindingUp, static_cast<int16_t>(1633905012));
         EXPECT_EQ(+d.nBindingUp_Inch, -1);  // the inch value held at INT32_MAX, then its low 16 bits
         EXPECT_EQ(+d.nBackImgShiftY, 0);
         // INT32_MIN / 2.54 is about -845466003.15. Adding 0.5 and cutting off the fraction gives
         // -845466002, and its low 16 bits are 13934.
         EXPECT_EQ(+d.nBackImgShiftY_Inch, 13934);  // the low 16 bits of -845466002
       }},
      {"an unmatched paper keyword falls back to the section default", PaperDoc, "B5",
       [](const OEMDEV& d) {
         // B5 is not in the list, so Letter, the named default, is used with its own margins. The
         // server paper size follows the paper that was chosen.
         EXPECT_EQ(+d.nPaperSize, 1);
         EXPECT_EQ(+d.sizPaper.cx, 2159);
         EXPECT_EQ(+d.sizPaper.cy, 2794);
         EXPECT_EQ(+d.rcMargin.left, 50);
         EXPECT_EQ(+d.rcMargin.bottom, 53);
         EXPECT_EQ(+d.sizServerPaper.cx, 2159);
       }},
      {"a matching paper keyword wins over the default, whatever its case", PaperDoc, "a4",
       [](const OEMDEV& d) {
         EXPECT_EQ(+d.nPaperSize, 9);
         EXPECT_EQ(+d.rcMargin.left, 40);
         EXPECT_EQ(+d.rcMargin.top, 41);
         EXPECT_EQ(+d.rcMargin.right, 42);
         EXPECT_EQ(+d.rcMargin.bottom, 44);
         EXPECT_EQ(+d.sizInUserDefPaperMM.cx, 2100);
         // This file has no PaperSizeFigure section, so the inch size is in 0.01 inch: 2970 / 2.54
         // is about 1169.
         EXPECT_EQ(+d.sizOutUserDefPaperIN.cy, 1169);
       }},
      {"OutPaperSize 357 copies the input size",
       [] {
         vdf::Document d = PaperDoc();
         auto& out = d.Options("OutPaperSize", "outpaper");
         out.Add("OutA3", u"A3").Set("id", 8).Set("extra", std::vector<int32_t>{2970, 4200});
         // The extra size 1 x 2 is there to be ignored. Id 357 must give the chosen input paper,
         // Letter with 2159 x 2794, and a builder that read the record would show 1 and 2.
         out.Add("SameAsInput", u"Same").Set("id", 357).Set("extra", std::vector<int32_t>{1, 2});
         out.Default("SameAsInput");
         return d;
       },
       nullptr,
       [](const OEMDEV& d) {
         EXPECT_EQ(+d.nOutPaperSize, 357);
         EXPECT_EQ(+d.sizOutPaper.cx, 2159);
         EXPECT_EQ(+d.sizOutPaper.cy, 2794);
       }},
      {"another OutPaperSize takes the record's size",
       [] {
         vdf::Document d = PaperDoc();
         auto& out = d.Options("OutPaperSize", "outpaper");
         // No default is named; the only record of the section serves as one. Its size goes into
         // the output paper, unlike with id 357.
         out.Add("OutA3", u"A3").Set("id", 8).Set("extra", std::vector<int32_t>{2970, 4200});
         return d;
       },
       nullptr,
       [](const OEMDEV& d) {
         EXPECT_EQ(+d.nOutPaperSize, 8);
         EXPECT_EQ(+d.sizOutPaper.cx, 2970);
         EXPECT_EQ(+d.sizOutPaper.cy, 4200);
       }},
      {"WM_None sets only the list position",
       [] {
         vdf::Document d;
         auto& w = d.Options("Watermark", "watermark");
         w.Add("WM_Draft", u"Draft").Set("title", u"Draft").Set("size", 10);
         // Size 99 and the colour are set only so that copying them would be seen. The whole
         // watermark block must still equal the template's, while the list position becomes 1,
         // counted from 0.
         w.Add("WM_None", u"None").Set("title", u"<None>").Set("size", 99).Set("color", 0x123456);
         w.Default("WM_None");
         return d;
       },
       nullptr,
       [](const OEMDEV& d) {
         EXPECT_EQ(+d.wWmkListPos, 1);
         EXPECT_EQ(std::memcmp(&d.WmkInfo, &GetOEMDEVTemplate().WmkInfo, sizeof(WmkInfo)), 0);
       }},
      {"a device without four binding edges falls back to automatic binding", [] { return vdf::Document(); }, nullptr,
       [](const OEMDEV& d) { EXPECT_EQ(+d.nBinding, 14); }},
      {"BindingEdge_MFP names another edge",
       [] {
         vdf::Document d;
         auto& b = d.Options("BindingEdge_MFP", "r148");
         // The automatic edge comes first but the default names the right one, so 16 proves that
         // the default was read and not the first entry or the fallback of 14.
         b.Add("AutoBinding", u"Auto");
         b.Add("RightBinding", u"Right");
         b.Default("RightBinding");
         return d;
       },
       nullptr, [](const OEMDEV& d) { EXPECT_EQ(+d.nBinding, 16); }},
      {"four binding edges take the portrait list's default",
       [] {
         vdf::Document d;
         d.Values("FeatureSetting", {{"BindingEdge", "4Bind"}});
         auto& p = d.Options("BindingEdge_PRN_Portrait", "r148");
         p.Add("LongEdgeLeft", u"Left");
         p.Add("ShortEdgeTop", u"Top");
         p.Default("ShortEdgeTop");
         // This section would give 16, and it must be passed over: a device with four binding
         // edges reads its portrait list, whose default ShortEdgeTop is 6.
         d.Options("BindingEdge_MFP", "r148").Add("RightBinding", u"Right");
         return d;
       },
       nullptr, [](const OEMDEV& d) { EXPECT_EQ(+d.nBinding, 6); }},
      {"four binding edges without their sections give 0 in portrait",
       [] {
         vdf::Document d;
         // The fallback depends on the kind of device. With four edges and no lists the binding is
         // 0, where a device without them gets 14.
         d.Values("FeatureSetting", {{"BindingEdge", "4Bind"}});
         return d;
       },
       nullptr, [](const OEMDEV& d) { EXPECT_EQ(+d.nBinding, 0); }},
  };
  for (const Case& c : cases) {
    // Adds the row's description to each failure, since all rows run through the same two calls.
    SCOPED_TRACE(c.what);
    c.check(Build(c.doc(), c.paperKeyword));
  }
}

// The sample model made a model without four binding edges: the default settings of every library bind at the
// binding table's automatic edge (14), never at 0 (a position only four-edge models have).
TEST(OemdevBuilder, ATwoEdgeModelsDefaultBindingIsTheSameInEveryLibrary) {
  std::ifstream in(tn47test::SourceDir() / "model/tn47-2/TRAXQELD.vdfsrc", std::ios::binary);
  std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string fourEdges = "BindingEdge = 4Bind";
  const size_t at = src.find(fourEdges);
  // Stops the test if the sample source no longer has this exact text. Without it, replace would
  // be called with npos and throw instead of failing with a clear message.
  ASSERT_NE(at, std::string::npos);
  src.replace(at, fourEdges.size(), "BindingEdge = 2Bind");
  const vdf::Document doc = vdf::ParseSource(src);
  // The library kind is process-wide, so the old value is kept and put back after the loop for
  // whatever runs next.
  const LibraryKind before = GetCommonLibraryKind();
  for (LibraryKind kind : {LibraryKind::Ui, LibraryKind::UiPlugin, LibraryKind::Render, LibraryKind::DeviceDependent}) {
    SetCommonLibraryKind(kind);
    OpenedModel m(doc);
    ASSERT_NE(m.desc, nullptr);
    // Shows that the edited source really reads as a model without four edges; otherwise the
    // binding check below would be testing the wrong case.
    EXPECT_EQ(m.desc->BindingEdge, 0);
    BuildDefaultOEMDEV(m.file, m.desc, nullptr);
    EXPECT_EQ(+DefaultOEMDEV().nBinding, 14) << "library kind " << static_cast<int>(kind);
  }
  SetCommonLibraryKind(before);
}

// One description file that names a default for most steps of the build.
vdf::Document FullDoc() {
  // Builds on the paper list, so Letter stays the default paper. The sections together let one
  // build go through many steps, and the expected numbers in the test that uses it are derived
  // from the values here.
  vdf::Document d = PaperDoc();
  d.Values("FeatureSetting", {{"FCoverPrint", "Driver"},
                              {"BCoverPrint", "Disable"},
                              {"CopyProtect", "Enable"},
                              {"CopyProtect_DlgType", "TYPE3"}});
  d.Values("DevInfo", {{"ColorDevice", "TRUE"}});
  // This figure type switches the user paper sizes to 0.001 inch, so the test expects 8500 where
  // the 0.01 inch form would give 850.
  d.Values("PaperSizeFigure", {{"FigureType", "MFP"}});
  // Adds one option section. With no def the section has a single row here and that row counts as
  // the default. Each call with several rows names a default that is not the first row, so a
  // builder that always took the first would be caught.
  auto opts = [&d](const char* name, const char* layout, std::initializer_list<std::pair<const char*, int>> rows,
                   const char* def = nullptr) -> vdf::Section& {
    auto& s = d.Options(name, layout);
    for (auto& [k, v] : rows) s.Add(k, u"", v);
    if (def) s.Default(def);
    return s;
  };
  opts("MediaType", "r156", {{"Plain", 257}, {"Thick", 259}}, "Thick");
  opts("MediaWeight", "r148", {{"W1", 301}});
  opts("MediaColor", "r148", {{"White", 401}});
  opts("MediaPrePunched", "r148", {{"PrePunched", 1}});
  auto& trays = d.Options("InTray", "r156");
  // The automatic tray is listed with the others because the per-tray rows must leave it out. The
  // order matters as well: the test expects the remaining three in just this order.
  for (auto [k, v] : {std::pair{"InTrayAuto", 7}, {"InTray1", 257}, {"InTray2", 258}, {"InTrayManual", 4}})
    trays.Add(k, u"", v).Set("flag", 1);
  trays.Default("InTray2");
  d.Range("Copies", 1, 999, 3);
  opts("Collate", "r156", {{"CollateOn", 1}});
  d.Range("Zoom", 25, 400, 90);
  opts("JobRetention", "r148", {{"Retention10", 10}});
  opts("PaperOption1", "r148", {{"PaperOption1On", 1}});
  opts("Staple", "r148", {{"TwoStaplesLeft", 5}});
  opts("HolePunch", "r148", {{"TwoHolesLeft", 6}});
  opts("Folding", "r148", {{"FoldHalf", 2}});
  opts("Combination", "r148", {{"Combine3", 3}});
  opts("OutputTray", "r148", {{"OutTray4", 260}});
  opts("OutputOrder", "r148", {{"FaceUp", 2}});
  opts("PerPageListStaple", "r148", {{"PPSStaple7", 7}});
  // Both rows carry id 0, so the paper source of 258 can't come from this section. It has to be
  // found through the keyword.
  opts("PerPageListPaperSrc", "r148", {{"PPSTray1", 0}, {"PPSTray2", 0}}, "PPSTray2");
  opts("PerPageListPrintType", "r148", {{"PPSPrintType3", 3}});
  d.Range("PPSInsertPage", 1, 10, 4);
  // Front and back differ on purpose, so the flag for equal margins must come out as 0.
  d.Range("BindShift_Front", 0, 300, 50);
  d.Range("BindShift_Back", 0, 300, 30);
  // The back has a vertical shift but no horizontal section, so that field must stay 0.
  d.Range("ImgShiftPrn_FrontH", -100, 100, 20);
  d.Range("ImgShiftPrn_FrontV", -100, 100, -10);
  d.Range("ImgShiftPrn_BackV", -100, 100, 5);
  d.Range("DivideFinish", 1, 999, 10);
  opts("OHP_Interleave", "r148", {{"OHPBlank", 2}});
  // The ids of these four tray sections are all 0. The tray numbers the test expects must
  // therefore come from a lookup by keyword.
  opts("FCoverTray", "r148", {{"FCover_Tray1", 0}});
  opts("BCoverTray", "r148", {{"BCover_Tray1", 0}, {"BCover_LCT", 0}}, "BCover_LCT");
  opts("SeparatePageTray", "r148", {{"SPage_Manual", 0}});
  opts("OHPIntTray", "r148", {{"OHPInt_Tray3", 0}});
  opts("OvlForm_Location", "r148", {{"OvlLocHost", 1}, {"OvlLocHDD", 2}}, "OvlLocHDD");
  auto& w = d.Options("Watermark", "watermark");
  w.Add("WM_None", u"None").Set("title", u"<None>");
  // Every property has its own value, so a mix-up of two fields is seen. The background is set to
  // 0 although the build is expected to leave it at 1.
  w.Add("WM_Confidential", u"Confidential")
      .Set("title", u"Confidential")
      .Set("text", u"CONFIDENTIAL")
      .Set("font", u"Arial")
      .Set("style", 2)
      .Set("size", 48)
      .Set("color", 0x0000FF)
      .Set("angle", 45)
      .Set("x", 100)
      .Set("y", 200)
      .Set("frame", 3)
      .Set("background", 0);
  w.Default("WM_Confidential");
  d.Range("NME_StartNumber", 1, 9999, 5);
  d.Range("CPE_CP_Density", 1, 5, 3);
  d.Range("CPE_SS_Density", 1, 5, 2);
  // In the colour sections below, the entries have id 0. What counts is the keyword or its
  // position in the list, so the numbers the test expects are not to be found in these rows.
  opts("ColorSetting", "r148", {{"Color_Auto", 0}, {"Color_Photo", 0}}, "Color_Photo");
  opts("Text_RGBColorMatch", "r148", {{"Text_Proof", 0}});
  opts("Text_Halftone", "r148", {{"Text_Smooth", 0}});
  opts("Text_RGBGray", "r148", {{"Text_BlackOnly", 0}});
  opts("Img_RGBColorMatch", "r148", {{"Img_Match", 0}});
  opts("Img_Halftone", "r148", {{"Text_Detail", 0}});  // the text column's keyword: no match for images
  opts("Graph_Halftone", "r148", {{"Graph_HalftoneImage", 0}});
  opts("Graph_RGBGray", "r148", {{"Graph_BandG", 0}});
  opts("Graphics", "r148", {{"Graph_MatchImage", 0}});
  auto& reso = d.Options("Resolution", "r36");
  reso.Add("R300", u"300").Set("xdpi", 300).Set("ydpi", 300).Set("code", 300).Set("bits", 1);
  // Resolution, code and bits are four separate values: the code 1697 is not derived from 1200, so
  // the two can't be confused in the record.
  reso.Add("R1200", u"1200").Set("xdpi", 1200).Set("ydpi", 1200).Set("code", 1697).Set("bits", 8);
  reso.Default("R1200");
  opts("RGBProf", "r148", {{"RGB_A", 0}, {"RGB_B", 0}, {"RGB_C", 0}}, "RGB_C");
  opts("Text_RGBProf", "r148", {{"Text_sRGB", 0}, {"Text_AdobeRGB1998", 0}}, "Text_AdobeRGB1998");
  opts("Prof_Location", "r148", {{"ProfLocPC", 1}, {"ProfLocDev", 2}}, "ProfLocDev");
  opts("Img_Destination", "r148", {{"Img_Dest1", 0}});
  opts("SimulationProf", "r148", {{"Simu_DIC", 0}});
  opts("DestinationProf", "r148", {{"D0", 0}, {"D1", 0}}, "D1");
  opts("MatchPaperColor", "r148", {{"MatchPaperColorOFF", 0}, {"MatchPaperColorON", 0}}, "MatchPaperColorON");
  opts("Simu_CMYKGray", "r148", {{"G0", 0}, {"G1", 0}, {"G2", 0}}, "G2");
  opts("NME_Density", "r148", {{"NME_Density_Dark", 0}});
  opts("Smoothing_op", "r148", {{"Smooth2", 0}});
  opts("Thinning_op", "r148", {{"Thin1", 0}});
  opts("EdgeType_op", "r148", {{"EdgeD", 0}});
  opts("CPE_StringTYPE3_op", "r148", {{"CPE_COPY", 0}, {"CPE_MachineSetting3", 0}}, "CPE_MachineSetting3");
  // Three sections write the same background pattern in turn: 4 here, and 6 from CSE_CP_Pattern
  // two lines below. The test expects 6, which fixes the order of the steps.
  opts("CPE_CP_Pattern", "r148", {{"CPE_CP_Pattern4", 4}});
  opts("CopyProtect_op", "r148", {{"CP_PasswordCopy", 2}});
  opts("CSE_CP_Pattern", "r148", {{"CSE_CP_Pattern6", 6}});
  d.Range("Dnst_Density", -3, 3, -2);
  d.Range("ColAdj_Brightness", -5, 5, 3);
  d.Range("ColAdj_Contrast", -5, 5, -1);
  opts("Img_Edge", "r148", {{"Img_EdgeON", 1}});
  opts("Text_Edge", "r148", {{"Text_EdgeON", 1}});
  opts("EdgeType", "r148", {{"EdgeTypeON", 1}});
  opts("AutoTrapping", "r148", {{"AutoTrappingON", 1}});
  opts("BlackOverPrint", "r148", {{"BlackOverPrintON", 1}});
  opts("BlackOverPrint_op", "r148", {{"BlackOverPrintTextAndGraphics", 1}});
  opts("ColAdj_PureBlack", "r148", {{"OT_Auto", 0}, {"OT_PureBlack_ON", 0}}, "OT_PureBlack_ON");
  opts("ExcelJobCtrl", "r148", {{"ExcelJobCtrlOn", 1}});
  opts("RectOutMode", "r148", {{"RectOutOff", 0}});
  opts("ChkBlankRatio", "r148", {{"ChkBlankRatioOn", 1}});
  opts("ChkBlankRatio_op", "r148", {{"Ratio80", 80}});
  opts("BindingEdge_MFP", "r148", {{"AutoBinding", 0}, {"RightBinding", 0}}, "RightBinding");
  return d;
}

TEST(OemdevBuilder, EveryStepTakesItsSectionDefault) {
  // Build is not used here because the description is checked too. It belongs to the opened model,
  // so the model has to live to the end of the test.
  OpenedModel m(FullDoc());
  ASSERT_NE(m.desc, nullptr);
  BuildDefaultOEMDEV(m.file, m.desc, nullptr);
  const OEMDEV& d = DefaultOEMDEV();
  // Paper, output paper, media of the automatic tray, source, copies, collate, zoom.
  EXPECT_EQ(+d.nPaperSize, 1);
  EXPECT_EQ(+d.nOutPaperSize, 357);  // no OutPaperSize section: the template
  EXPECT_EQ(+d.nMediaType, 259);
  // The media defaults go into the automatic tray's record. The rows of the single trays, checked
  // further down, must repeat the same four values.
  EXPECT_EQ(+d.PTInfoAuto.nPaperType2, 259);
  EXPECT_EQ(+d.PTInfoAuto.nPaperWeight, 301);
  EXPECT_EQ(+d.PTInfoAuto.nPaperColor, 401);
  EXPECT_EQ(+d.PTInfoAuto.nPaperPrePunched, 1);
  EXPECT_EQ(+d.nDefaultSource, 258);
  EXPECT_EQ(+d.nCopies, 3);
  EXPECT_EQ(+d.bCollate, 1);
  EXPECT_EQ(+d.nScale, 90);
  // The retention count is not a field of the record; the builder keeps it beside it and hands it
  // out through its own function. The same goes for the per-page list defaults below.
  EXPECT_EQ(GetDefaultRetentionCount(), 10);
  // User sizes follow the paper, in 0.001 inch on a device whose figures are MFP.
  EXPECT_EQ(+d.sizInUserDefPaperMM.cx, 2159);
  EXPECT_EQ(+d.sizOutUserDefPaperMM.cy, 2794);
  // 2159 tenths of a millimetre divided by 0.254 are 8500 thousandths of an inch, and 2794 give
  // 11000.
  EXPECT_EQ(+d.sizInUserDefPaperIN.cx, 8500);
  EXPECT_EQ(+d.sizInUserDefPaperIN.cy, 11000);
  EXPECT_EQ(+d.sizOutUserDefPaperIN.cx, 8500);
  // Finishing.
  EXPECT_EQ(+d.bPaperOption1, 1);
  EXPECT_EQ(+d.nStapleMode, 5);
  EXPECT_EQ(+d.nPunchNum, 6);
  EXPECT_EQ(+d.nFoldingMode, 2);
  EXPECT_EQ(+d.nLayoutMode, 3);
  EXPECT_EQ(+d.nOutBin, 260);
  EXPECT_EQ(+d.nOutputMode, 2);
  const PerPageListDefaults& pp = GetPerPageListDefaults();
  EXPECT_EQ(+pp.nStaple, 7);
  EXPECT_EQ(+pp.nPaperSrc, 258);
  EXPECT_EQ(+pp.nPrintType, 3);
  EXPECT_EQ(+pp.nInsertPage, 4);
  // Binding margins in 0.001 inch, image shifts in 0.01 inch.
  EXPECT_EQ(+d.nBindingUp, 50);
  // 50 tenths of a millimetre are 196.85 thousandths of an inch, rounded to 197; 30 give 118.11
  // and so 118.
  EXPECT_EQ(+d.nBindingUp_Inch, 197);
  EXPECT_EQ(+d.nBindingDown, 30);
  EXPECT_EQ(+d.nBindingDown_Inch, 118);
  EXPECT_EQ(+d.bBindingSame, 0);
  EXPECT_EQ(+d.nFrontImgShiftX, 20);
  EXPECT_EQ(+d.nFrontImgShiftX_Inch, 8);
  EXPECT_EQ(+d.nFrontImgShiftY, -10);
  // Half is added before the fraction is cut off, so negative values are not rounded like positive
  // ones: -10 / 2.54 = -3.94, plus 0.5 is -3.44, which becomes -3 and not -4. The front's 20 gives
  // 7.87 and so 8.
  EXPECT_EQ(+d.nFrontImgShiftY_Inch, -3);
  EXPECT_EQ(+d.nBackImgShiftX, 0);
  EXPECT_EQ(+d.nBackImgShiftY_Inch, 2);
  EXPECT_EQ(+d.nPageLoopNum, 10);
  EXPECT_EQ(+d.nOHPMode, 2);
  // Trays of inserted sheets through the input-tray table.
  EXPECT_EQ(+d.nFrontCoverTray, 257);
  EXPECT_EQ(+d.nBackCoverTray, 1000);
  EXPECT_EQ(+d.CoverPrinter.nSeparatorTray, 4);
  EXPECT_EQ(+d.nOHPTray, 259);
  EXPECT_EQ(+d.dwOvlSrcType, 2);
  // The watermark of the default record.
  EXPECT_EQ(+d.wWmkListPos, 1);
  EXPECT_EQ(std::u16string(d.WmkInfo.szWmkTitle), u"Confidential");
  EXPECT_EQ(std::u16string(d.WmkInfo.szWmkStr), u"CONFIDENTIAL");
  EXPECT_EQ(std::u16string(d.WmkInfo.szFontName), u"Arial");
  EXPECT_EQ(+d.WmkInfo.nStyle, 2);
  EXPECT_EQ(+d.WmkInfo.wSize, 48);
  EXPECT_EQ(+d.WmkInfo.crColor, 0x0000FFu);
  EXPECT_EQ(+d.WmkInfo.nAngle, 45);
  EXPECT_EQ(+d.WmkInfo.ptWmkPos.x, 100);
  EXPECT_EQ(+d.WmkInfo.ptWmkPos.y, 200);
  EXPECT_EQ(+d.WmkInfo.wFrame, 3);
  EXPECT_EQ(+d.WmkInfo.bBkGrnd, 1);  // not taken from the record
  EXPECT_EQ(+d.nNumberingStartNum, 5);
  EXPECT_EQ(+d.nCPE_CP_Density, 3);
  EXPECT_EQ(+d.nCPE_SS_Density, 2);
  // Stays at the template's 1 here, while a file without any section sets it to 0.
  EXPECT_EQ(+d.DateTimePageNo.nPN_PrintCover, 1);
  // Colour.
  EXPECT_EQ(+d.nColorMatch, 2);
  // The numbers come from the keyword tables, looked up in the column of the object kind.
  // Text_Smooth is 2 for text and Graph_HalftoneImage is 4 for graphics; a keyword from another
  // column leaves the field as it was.
  EXPECT_EQ(+d.ColorChar.nColorChg, 2);
  EXPECT_EQ(+d.ColorChar.nScreen, 2);
  EXPECT_EQ(+d.ColorChar.nMkBlack, 2);
  EXPECT_EQ(+d.ColorImage.nColorChg, 3);
  EXPECT_EQ(+d.ColorImage.nScreen, 1);  // unchanged: wrong column
  EXPECT_EQ(+d.ColorGraphics.nScreen, 4);
  EXPECT_EQ(+d.ColorGraphics.nMkBlack, 1);
  EXPECT_EQ(+d.nColorGraphics, 1);
  // The position in the list, counted from 0, so R1200 is 1. The colour device also turns the
  // record's 8 bits into 24 per pixel.
  EXPECT_EQ(+d.byResolution, 1);
  EXPECT_EQ(+d.nResoH, 1200);
  EXPECT_EQ(+d.nResoV, 1200);
  EXPECT_EQ(+d.nResoHV, 1697);
  EXPECT_EQ(+d.nBitsPixel, 24);
  EXPECT_EQ(+d.nCommonRGBColor, 2);
  // The text profile is recognised by its keyword and gets the number 128, and its name is stored
  // without the Text_ prefix. The image profile has no section here and stays at sRGB.
  EXPECT_EQ(+d.nCharRGBColor, 128);
  EXPECT_EQ(std::u16string(d.CharRGBSc.szProfileName), u"AdobeRGB1998");
  EXPECT_EQ(std::u16string(d.ImageRGBSc.szProfileName), u"sRGB");
  // One location section, with ProfLocDev as 2, feeds several source types at once. The text
  // destination is not among them and stays 0.
  EXPECT_EQ(+d.SimProfile.dwSrcType, 2);
  EXPECT_EQ(+d.GraphRGBSc.dwSrcType, 2);
  EXPECT_EQ(+d.dwProfSrcType, 2);
  EXPECT_EQ(+d.CharDestSc.dwSrcType, 0);
  EXPECT_EQ(+d.nImageDestColor, 0);
  EXPECT_EQ(+d.nSimProfileMode, 5);
  EXPECT_EQ(+d.nDestProfileMode, 1);
  EXPECT_EQ(+d.bMatchPaperColor, 1);
  EXPECT_EQ(+d.nSimCMYKGray, 2);
  EXPECT_EQ(+d.nNumberingDensity, 3);
  EXPECT_EQ(+d.nSmoothing, 2);
  EXPECT_EQ(+d.nThinning, 1);
  EXPECT_EQ(+d.nEdgeType, 2);
  // Copy protection: a stamp registered on the device, then the patterns (the last one wins).
  EXPECT_EQ(+d.nStampType, 1);
  EXPECT_EQ(+d.nRecordStamp, 3);
  EXPECT_EQ(+d.nFixedStamp, 1);
  EXPECT_EQ(+d.nCSE_CopyProtectOp, 2);
  EXPECT_EQ(+d.nBackPattern, 6);
  EXPECT_EQ(+d.nMonoDensity, -2);
  EXPECT_EQ(+d.nMonoBrightness, 3);
  EXPECT_EQ(+d.nMonoContrast, -1);
  EXPECT_EQ(+d.bImageEdgeEnhance, 1);
  EXPECT_EQ(+d.bCharEdgeEnhance, 1);
  EXPECT_EQ(+d.bGraphEdgeEnhance, 0);
  EXPECT_EQ(+d.bEdgeType, 1);
  EXPECT_EQ(+d.bAutoTrapping, 1);
  EXPECT_EQ(+d.bBlackOverPrint, 1);
  EXPECT_EQ(+d.nBlackOverPrint, 1);
  // A single section sets pure black for all objects together and for each kind on its own. The
  // copies lie in separate structures, so one that was missed would show only for that kind of
  // object.
  EXPECT_EQ(+d.ColorAdjustMFP.OthersAll.nPureBlack, 2);
  EXPECT_EQ(+d.ColorAdjustMFP.EachText.Others.nPureBlack, 2);
  EXPECT_EQ(+d.ColorAdjustMFP.EachPhoto.Others.nPureBlack, 2);
  EXPECT_EQ(+d.ColorAdjustMFP.EachEtcType2.Others.nPureBlack, 2);
  // This default lives in the device description, not in the record. It is 0 for the only entry of
  // its section, although that entry's id is 1.
  EXPECT_EQ(+m.desc->ExcelJobCtrlDefault, 0);
  EXPECT_EQ(+d.bRectOutMode, 0);
  EXPECT_EQ(+d.bChkBlankRatio, 1);
  EXPECT_EQ(+d.nChkBlankRatio, 80);
  EXPECT_EQ(+d.nBinding, 16);
  EXPECT_EQ(+d.sizServerPaper.cx, 2159);
  EXPECT_EQ(+d.sizServerPaper.cy, 2794);
  // One tray row per device tray other than the automatic one, with the automatic tray's media.
  const char* keys[] = {"InTray1", "InTray2", "InTrayManual"};
  // Three rows for four listed trays, as the automatic one is skipped without leaving a gap:
  // InTray1 is at index 0. The row at index 3, checked after the loop, must still be the
  // template's.
  const int ids[] = {257, 258, 4};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(d.PTInfoEach[i].szKey, keys[i]);
    EXPECT_EQ(+d.PTInfoEach[i].nValue, ids[i]);
    EXPECT_EQ(+d.PTInfoEach[i].nPaperType2, 259);
    EXPECT_EQ(+d.PTInfoEach[i].nPaperWeight, 301);
    EXPECT_EQ(+d.PTInfoEach[i].nPaperColor, 401);
    EXPECT_EQ(+d.PTInfoEach[i].nPaperPrePunched, 1);
  }
  EXPECT_EQ(std::memcmp(&d.PTInfoEach[3], &GetOEMDEVTemplate().PTInfoEach[3], sizeof(PaperTrayInfo)), 0);
  // Covers printed by the driver at the front, by the device at the back.
  EXPECT_EQ(+d.nFrontCoverMode, 1);
  EXPECT_EQ(+d.nBackCoverMode, 1);
  // The driver setting for the front cover adds a third entry with the value 3. The back list has
  // only two entries, and an empty keyword at index 2 marks its end.
  EXPECT_STREQ(FrontCoverOptionList()[2].szKeyword, "Print_D_FCover");
  EXPECT_EQ(+FrontCoverOptionList()[2].nValue, 3);
  EXPECT_STREQ(BackCoverOptionList()[0].szKeyword, "Blank_BCover_PJL");
  EXPECT_EQ(+BackCoverOptionList()[2].szKeyword[0], '\0');
  // The font table and the header stay those of the template.
  EXPECT_EQ(+d.SubFontEntryNum, 9);
  // The first 48 bytes cover the size, the signature and the strings at offsets 16 and 32. No
  // section may change them.
  EXPECT_EQ(std::memcmp(&d, &GetOEMDEVTemplate(), 48), 0);
}

TEST(OemdevBuilder, WatermarkColourIsGreyOnAMonochromeDevice) {
  vdf::Document d;
  d.Values("DevInfo", {{"ColorDevice", "FALSE"}});
  auto& w = d.Options("Watermark", "watermark");
  // The colour is pure red in COLORREF order. The full file above keeps the same value on a colour
  // device, so the grey here is due to ColorDevice alone.
  w.Add("WM_Red", u"Red").Set("title", u"Red").Set("color", 0x0000FF);
  EXPECT_EQ(+Build(d).WmkInfo.crColor, kGrayWatermarkColor);
}

TEST(OemdevBuilder, CopyProtectKinds) {
  // The last four columns are the expected record values. A null stringDefault leaves the type-3
  // list out of the file.
  struct Case {
    const char* copyProtect;
    const char* dlgType;
    const char* stringDefault;
    int stampType, fixed, record, pattern;
  } cases[] = {
      // Driver mode: the CPDE sections' values.
      {"Driver", "TYPE3", nullptr, 0, 4, 1, 7},
      // Dialog type 3 with a fixed stamp.
      {"Enable", "TYPE3", "CPE_TopSecret", 0, 7, 1, 5},
      // Other dialog types do not read the type-3 list.
      {"Enable", "TYPE1", "CPE_TopSecret", 0, 1, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.copyProtect) + " " + c.dlgType);
    vdf::Document d;
    d.Values("FeatureSetting", {{"CopyProtect", c.copyProtect}, {"CopyProtect_DlgType", c.dlgType}});
    // The CPDE and CPE pattern sections are present in every row, so it is the mode that picks
    // between them: 7 in driver mode, 5 when the device does it. CPE_TopSecret counts as 7 only
    // under TYPE3; with TYPE1 the fixed stamp keeps its 1.
    d.Options("CPDE_String", "r148").Add("CPDE_String4", u"", 4);
    d.Options("CPDE_Pattern", "r148").Add("CPDE_Pattern7", u"", 7);
    if (c.stringDefault) d.Options("CPE_StringTYPE3_op", "r148").Add(c.stringDefault, u"");
    d.Options("CPE_CP_Pattern", "r148").Add("CPE_CP_Pattern5", u"", 5);
    const OEMDEV o = Build(d);
    EXPECT_EQ(+o.nStampType, c.stampType);
    EXPECT_EQ(+o.nFixedStamp, c.fixed);
    EXPECT_EQ(+o.nRecordStamp, c.record);
    EXPECT_EQ(+o.nBackPattern, c.pattern);
  }
}

}  // namespace

namespace {

// A description file whose offsets point outside it reads as missing sections: the template stays.
TEST(OemdevBuilder, OffsetsOutsideTheFileLeaveTheTemplate) {
  vdf::Document doc = PaperDoc();
  auto& w = doc.Options("Watermark", "watermark");
  w.Add("WM_Draft", u"Draft").Set("title", u"Draft").Set("size", 10);
  std::vector<uint32_t> sections;
  // Build also reports where each section starts, in the order the sections were added: PaperSize
  // at 0, Watermark at 1. The bytes are then changed at fixed distances from those starts.
  std::vector<uint8_t> bytes = doc.Build(&sections);
  ASSERT_EQ(sections.size(), 2u);
  // 1000 bytes past the end, so a read through it can't land on other valid data of the file by
  // chance.
  const uint32_t far = static_cast<uint32_t>(bytes.size()) + 1000;
  // PaperSize: the default record lies beyond the end of the file.
  std::memcpy(bytes.data() + sections[0] + 52 + 4, &far, 4);
  // Watermark: its index points beyond the end of the file.
  std::memcpy(bytes.data() + sections[1] + 52 + 8, &far, 4);
  // Declared before the model, so it is destroyed after it and the file stays in place while the
  // model is open.
  tn47test::TempDir dir;
  const auto path = (dir.path() / "TRAXQELD.VDF").string();
  {
    // Binary mode keeps the bytes as they are; text mode on Windows would widen each 0x0A and move
    // the offsets. The file is closed before the model opens it, so everything is written out.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  OpenedModel m(path);
  // The file as a whole still opens. Only the two sections with bad offsets count as missing, so
  // this is not the case of a build without a file.
  ASSERT_NE(m.file, nullptr);
  BuildDefaultOEMDEV(m.file, m.desc, nullptr);
  const OEMDEV& d = DefaultOEMDEV();
  // A4 from the template, not Letter, which the intact file names as its default. The watermark
  // size is likewise the template's 72 and not the 10 of WM_Draft.
  EXPECT_EQ(+d.nPaperSize, 9);
  EXPECT_EQ(+d.sizPaper.cx, 2100);
  EXPECT_EQ(+d.wWmkListPos, 0);
  EXPECT_EQ(+d.WmkInfo.wSize, 72);
}

}  // namespace
