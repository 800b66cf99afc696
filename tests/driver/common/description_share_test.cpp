// One description per process: what each library takes from AcquireDeviceDescription is what its own build
// gave, the rows are built once and shared, the user-interface library's changes stay in its copy, and the
// shared description goes when its last user frees it.
#include <gtest/gtest.h>
#include <platform/process_shares.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "builder_tables.h"
#include "device_description.h"
#include "device_option_lists.h"
#include "in_tray_table.h"
#include "library_kind.h"
#include "oemdev_builder.h"
#include "printer_records.h"
#include "threads_at_once.h"
#include "vdf_fixture.h"

using vdftest::OpenedBytes;
using vdftest::VdfPtr;

namespace {

// Every option list of the record: its section (the rows it may hold are the section's records and an end
// row) and its row size.
struct ListField {
  const char* name;
  const char* section;  // null: as many rows as the in-tray list has, and an end row
  size_t offset;
  size_t rowSize;
};
#define LIST(field, section, Row) \
  { #field, section, offsetof(DeviceDescription, field), sizeof(Row) }
const ListField kLists[] = {
    LIST(PaperSizeList, "PaperSize", PaperSizeItem),
    LIST(OutPaperSizeList, "OutPaperSize", OutPaperSizeItem),
    LIST(MediaTypeList, "MediaType", OptionItemB),
    LIST(InTrayList, "InTray", OptionItemC),
    LIST(OutputTrayList, "OutputTray", OptionItemD),
    LIST(MediaWeightList, "MediaWeight", OptionItemF),
    LIST(MediaColorList, "MediaColor", OptionItemB),
    LIST(ResolutionList, "Resolution", ResolutionItem),
    LIST(CombinationList, "Combination", OptionItemB),
    LIST(FoldingList, "Folding", OptionItemD),
    LIST(HolePunchList, "HolePunch", OptionItemE),
    LIST(OutputOrderList, "OutputOrder", OptionItemB),
    LIST(PerPageListPrintTypeList, "PerPageListPrintType", OptionItemB),
    LIST(MediaPrePunchedList, "MediaPrePunched", OptionItemB),
    LIST(StapleList, "Staple", OptionItemE),
    LIST(PerPageListStapleList, "PerPageListStaple", OptionItemB),
    LIST(OutputMethodList, "OutputMethod", OptionItemD),
    LIST(JobRetentionList, "JobRetention", OptionItem),
    LIST(OvlFormLocationList, "OvlForm_Location", OptionItemD),
    LIST(ProfLocationList, "Prof_Location", OptionItemD),
    LIST(FCoverTrayList, "FCoverTray", OptionItem),
    LIST(BCoverTrayList, "BCoverTray", OptionItem),
    LIST(SeparatePageTrayList, "SeparatePageTray", OptionItem),
    LIST(OHPIntTrayList, "OHPIntTray", OptionItem),
    LIST(PIFrontCoverList, "PIFrontCover", OptionItem),
    LIST(PIBackCoverList, "PIBackCover", OptionItem),
    LIST(PerPageListPaperSrcList, "PerPageListPaperSrc", OptionItem),
    LIST(TabPaperSizeList, "TabPaperPaperSize", TabPaperItem),
    LIST(CollateList, "Collate", CollateItem),
    LIST(OHPInterleaveList, "OHP_Interleave", OptionItemD),
    LIST(PaperArrangementList, "PaperArrangement", OptionItemD),
    LIST(MediaTypeTrayList, nullptr, MediaTypeTrayItem),
    LIST(NmeDensityList, "NME_Density", OptionItem),
    LIST(SmoothingOpList, "Smoothing_op", OptionItem),
    LIST(ThinningOpList, "Thinning_op", OptionItem),
    LIST(BindingEdgeList, "BindingEdge_MFP", OptionItem),
    LIST(DoubleSidesList, "DoubleSides", OptionItem),
    LIST(SelectColorList, "SelectColor", OptionItem),
};
#undef LIST

const uint8_t* ListOf(const DeviceDescription* d, const ListField& f) {
  const uint8_t* p;
  std::memcpy(&p, reinterpret_cast<const uint8_t*>(d) + f.offset, sizeof(p));
  return p;
}

size_t RowsOf(VdfFile* file, const DeviceDescription* d, const ListField& f) {
  if (!f.section) return static_cast<size_t>(OptionListCount(d->InTrayList)) + 1;
  VdfSection s;
  return OpenVdfSection(file, f.section, &s) ? s.body.dwCount + 1 : 0;
}

// The record's fields without its pointers.
DeviceDescription Scalars(const DeviceDescription* d) {
  DeviceDescription r;
  std::memcpy(&r, d, sizeof(r));
  for (const ListField& f : kLists) std::memset(reinterpret_cast<uint8_t*>(&r) + f.offset, 0, sizeof(void*));
  r.MachineInfoList = nullptr;
  return r;
}

// Same fields, same rows in every list, same machines.
void ExpectSameDescription(VdfFile* file, const DeviceDescription* want, const DeviceDescription* got,
                           const std::string& what) {
  ASSERT_NE(want, nullptr) << what;
  ASSERT_NE(got, nullptr) << what;
  DeviceDescription a = Scalars(want), b = Scalars(got);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << what << ": the record's fields differ";
  for (const ListField& f : kLists) {
    const uint8_t* x = ListOf(want, f);
    const uint8_t* y = ListOf(got, f);
    ASSERT_EQ(x == nullptr, y == nullptr) << what << " " << f.name;
    if (!x) continue;
    const size_t rows = RowsOf(file, want, f);
    EXPECT_EQ(std::memcmp(x, y, rows * f.rowSize), 0) << what << " " << f.name;
  }
  ASSERT_EQ(want->MachineInfoCount, got->MachineInfoCount) << what;
  for (int32_t i = 0; want->MachineInfoList && i < want->MachineInfoCount; ++i) {
    const MachineInfoRow& m = want->MachineInfoList[i];
    const MachineInfoRow& n = got->MachineInfoList[i];
    EXPECT_STREQ(m.szName, n.szName) << what;
    ASSERT_EQ(m.nValueCount, n.nValueCount) << what;
    if (m.nValueCount > 0) {
      EXPECT_EQ(std::memcmp(m.pValues, n.pValues, sizeof(MachineInfoValue) * m.nValueCount), 0) << what;
    }
  }
}

std::vector<uint8_t> InTraySnapshot() {
  const auto* p = reinterpret_cast<const uint8_t*>(InTrayTable);
  return std::vector<uint8_t>(p, p + sizeof(InTrayTable));
}

// A document that reaches every per-library difference and every list kind: the Japanese-locale smoothing
// value, binding rows, input-tray ids from ALL_InTray used by the tray lists, machines, papers. With a
// binding default, the binding rows have that default row.
vdf::Document Varied(const char* bindingDefault = nullptr) {
  vdf::Document d;
  d.Values("FeatureSetting", {{"Smoothing", "Enable_JALocale"}, {"Staple", "Enable"}, {"BindingEdge", "Other"}});
  auto& b = d.Options("BindingEdge_MFP", "r148");
  b.Add("AutoBinding", u"Auto");
  b.Add("TopBinding", u"Top");
  b.Add("SideBinding", u"Side");
  if (bindingDefault) b.Default(bindingDefault);
  auto& t = d.Options("InTray", "r156");
  t.Add("InTray1", u"Tray 1", 257).Set("flag", 1);
  t.Add("InTray2", u"Tray 2", 258).Set("flag", 1);
  auto& all = d.Options("ALL_InTray", "r156");
  all.Add("InTray2", u"", 302).Set("text", "TRAY2");
  auto& cover = d.Options("FCoverTray", "r148");
  cover.Add("FCover_Tray2");
  cover.Add("FCover_LCT");
  d.Strings("MediaTypeList_Tray").Item("MediaType_InTray2", u"Tray 2 paper");
  auto& staple = d.Options("Staple", "r148");
  staple.Add("Staple_Left", u"Left", 1);
  staple.Add("Staple_Right", u"Right", 2);
  auto& media = d.Options("MediaType", "r156");
  media.Add("Plain", u"Plain paper", 1);
  media.Add("Heavy", u"Heavyweight", 2);
  auto& m = d.Machines("MachineInfo");
  m.machines.push_back({"TN47-2C45", {{"PrintableWidth", "4800"}}});
  d.Values("DevInfo", {{"ColorDevice", "TRUE"}});
  d.Range("Copies", 1, 999, 1);
  return d;
}

class DescriptionShareTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetCommonLibraryKind(LibraryKind::Ui);
    platform::SetLocaleCountry(1);
    ResetInTrayTable();
  }
};

// Each library kind, in each user locale, in each order of taking: the description and the input-tray table
// are those its own build gives.
TEST_F(DescriptionShareTest, EachLibraryTakesWhatItsOwnBuildGives) {
  const std::u16string sample = (tn47test::DriverDir() / "TRAXQELD.VDF").u16string();
  VdfPtr sampleFile(OpenVdfFile(reinterpret_cast<LPCWSTR>(sample.c_str())));
  ASSERT_NE(sampleFile, nullptr);
  OpenedBytes varied(Varied().Build(), vdftest::Mode::InMemory);
  OpenedBytes inPlace(Varied().Build(), vdftest::Mode::InPlace);
  const LibraryKind kinds[] = {LibraryKind::Ui, LibraryKind::UiPlugin, LibraryKind::Render,
                               LibraryKind::DeviceDependent};
  for (VdfFile* file : {sampleFile.get(), varied.get(), inPlace.get()}) {
    for (int country : {81, 1}) {
      ASSERT_TRUE(platform::SetLocaleCountry(country));
      // The user-interface library first, then last: whichever library builds the shared rows, each gets its own.
      for (bool uiFirst : {true, false}) {
        std::vector<DeviceDescription*> taken;
        std::vector<LibraryKind> order(std::begin(kinds), std::end(kinds));
        if (!uiFirst) std::rotate(order.begin(), order.begin() + 1, order.end());
        for (LibraryKind kind : order) {
          SetCommonLibraryKind(kind);
          const std::string what = "kind " + std::to_string(static_cast<int>(kind)) + " country " +
                                   std::to_string(country) + (uiFirst ? " ui first" : " ui last");
          ResetInTrayTable();
          vdftest::DescPtr own(BuildDeviceDescription(file));
          const std::vector<uint8_t> ownTrays = InTraySnapshot();
          ResetInTrayTable();
          DeviceDescription* shared = AcquireDeviceDescription(file);
          ExpectSameDescription(file, own.get(), shared, what);
          EXPECT_EQ(InTraySnapshot(), ownTrays) << what << ": the input-tray table";
          taken.push_back(shared);
        }
        for (DeviceDescription* d : taken) FreeDeviceDescription(d);
      }
    }
  }
}

TEST_F(DescriptionShareTest, RowsAreBuiltOnceAndTheUiLibraryChangesOnlyItsCopy) {
  OpenedBytes file(Varied().Build(), vdftest::Mode::InMemory);
  SetCommonLibraryKind(LibraryKind::Render);
  DeviceDescription* render = AcquireDeviceDescription(file.get());
  SetCommonLibraryKind(LibraryKind::DeviceDependent);
  DeviceDescription* device = AcquireDeviceDescription(file.get());
  SetCommonLibraryKind(LibraryKind::Ui);
  DeviceDescription* ui = AcquireDeviceDescription(file.get());
  ASSERT_TRUE(render && device && ui);
  // Records of their own, rows of one build.
  EXPECT_NE(render, device);
  EXPECT_EQ(render->PaperSizeList, device->PaperSizeList);
  EXPECT_EQ(render->MediaTypeList, device->MediaTypeList);
  EXPECT_EQ(render->MachineInfoList, device->MachineInfoList);
  EXPECT_NE(ui->MediaTypeList, render->MediaTypeList);
  // What each library writes stays its own: run-time fields of the record, the user-interface library's
  // names, marks and positions in its lists.
  const int32_t width = device->PrintableWidth;
  render->PrintableWidth = width + 1;
  render->ExcelJobCtrlDefault = 1;
  ui->MediaTypeList[0].nDisabledMark = 1;
  ui->StapleList[1].nPosition[0] = 9;
  std::memcpy(ui->MediaTypeList[1].szDisplayName, u"Renamed", sizeof(u"Renamed"));
  EXPECT_EQ(device->PrintableWidth, width);
  EXPECT_EQ(device->ExcelJobCtrlDefault, 0);
  EXPECT_EQ(render->MediaTypeList[0].nDisabledMark, 0);
  EXPECT_EQ(render->StapleList[1].nPosition[0], 0);
  EXPECT_EQ(std::u16string(render->MediaTypeList[1].szDisplayName), u"Heavyweight");
  // The binding values every library takes from the binding table.
  EXPECT_EQ(ui->BindingEdgeList[1].nValue, 17);
  EXPECT_EQ(render->BindingEdgeList[1].nValue, 17);
  EXPECT_EQ(device->BindingEdgeList[1].nValue, 17);
  // A library taking it later still finds the rows unchanged.
  SetCommonLibraryKind(LibraryKind::UiPlugin);
  DeviceDescription* plugin = AcquireDeviceDescription(file.get());
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->MediaTypeList, render->MediaTypeList);
  EXPECT_EQ(plugin->MediaTypeList[0].nDisabledMark, 0);
  for (DeviceDescription* d : {render, device, ui, plugin}) FreeDeviceDescription(d);
}

// The shared rows live while any library holds them, whichever frees first, and go with the last one.
TEST_F(DescriptionShareTest, TheLastLibraryToFreeItFreesTheRows) {
  OpenedBytes file(Varied().Build(), vdftest::Mode::InMemory);
  SetCommonLibraryKind(LibraryKind::Render);
  DeviceDescription* first = AcquireDeviceDescription(file.get());
  DeviceDescription* second = AcquireDeviceDescription(file.get());
  ASSERT_TRUE(first && second);
  const PaperSizeItem* rows = first->PaperSizeList;
  const OptionItemB* media = first->MediaTypeList;
  FreeDeviceDescription(first);  // the one that built them goes first
  EXPECT_STREQ(second->MediaTypeList[1].szKeyword, "Heavy");
  EXPECT_EQ(second->MediaTypeList, media);
  EXPECT_EQ(second->PaperSizeList, rows);
  FreeDeviceDescription(second);
  // Nobody holds them now: the next library builds them again, and the result is the same.
  DeviceDescription* again = AcquireDeviceDescription(file.get());
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->MediaTypeList[1].szKeyword, "Heavy");
  FreeDeviceDescription(again);
}

// Another file, or the same file changed, never gets the rows of the first.
TEST_F(DescriptionShareTest, AnotherOrChangedFileGetsRowsOfItsOwn) {
  SetCommonLibraryKind(LibraryKind::Render);
  tn47test::TempDir dir;
  const auto path = dir.path() / "TRAXQELD.VDF";
  // Written beside it and renamed over it, as a file is replaced.
  auto write = [&](const vdf::Document& doc) {
    std::vector<uint8_t> bytes = doc.Build();
    const auto next = dir.path() / "next.tmp";
    std::ofstream(next, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::filesystem::rename(next, path);
  };
  const std::u16string wide = path.u16string();
  auto open = [&] { return VdfPtr(OpenVdfFile(reinterpret_cast<LPCWSTR>(wide.c_str()))); };
  vdf::Document one = Varied();
  write(one);
  VdfPtr f1 = open();
  DeviceDescription* d1 = AcquireDeviceDescription(f1.get());
  ASSERT_NE(d1, nullptr);
  EXPECT_EQ(d1->CopiesMax, 999);
  // Same size, other content, put in place while the first is still held.
  vdf::Document two = Varied();
  two.sections()[std::size_t(0)].values[1].second = "Disable";  // Staple
  for (auto& s : two.sections())
    if (s.name == "Copies") s.max = 555;
  write(two);
  VdfPtr f2 = open();
  DeviceDescription* d2 = AcquireDeviceDescription(f2.get());
  ASSERT_NE(d2, nullptr);
  EXPECT_EQ(d2->CopiesMax, 555);
  EXPECT_EQ(d2->Staple, 0);
  EXPECT_NE(d2->MediaTypeList, d1->MediaTypeList);
  // Another file of the same bytes is another file.
  OpenedBytes other(one.Build(), vdftest::Mode::InMemory);
  DeviceDescription* d3 = AcquireDeviceDescription(other.get());
  ASSERT_NE(d3, nullptr);
  EXPECT_NE(d3->MediaTypeList, d1->MediaTypeList);
  EXPECT_EQ(d1->CopiesMax, 999);
  for (DeviceDescription* d : {d1, d2, d3}) FreeDeviceDescription(d);
  // Without a file: the built-in description, the library's own.
  DeviceDescription* none = AcquireDeviceDescription(nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->ZoomMax, 400);
  EXPECT_EQ(none->PaperSizeList, nullptr);
  FreeDeviceDescription(none);
}

// The default record a library builds over its description: libraries with alike records take the one the
// first built, and each gets what its own build over its own description would give; a record that differs,
// another paper or rows that give the user-interface library other values build their own. In the sample
// the user-interface library's rows give what the others' give; in the varied document its binding values
// (which only it knows) give another default binding edge.
TEST_F(DescriptionShareTest, DefaultRecordsAreThoseOfEachLibrarysOwnBuild) {
  const std::u16string sample = (tn47test::DriverDir() / "TRAXQELD.VDF").u16string();
  VdfPtr sampleFile(OpenVdfFile(reinterpret_cast<LPCWSTR>(sample.c_str())));
  ASSERT_NE(sampleFile, nullptr);
  OpenedBytes varied(Varied("TopBinding").Build(), vdftest::Mode::InMemory);
  struct Built {
    std::vector<uint8_t> dev;
    PerPageListDefaults perPage;
    int32_t retention;
    const OptionItem* front;
    int32_t excel;
  };
  auto build = [&](VdfFile* file, DeviceDescription* desc, const char* paper) {
    desc->ExcelJobCtrlDefault = 7;  // the builder leaves 0
    BuildDefaultOEMDEV(file, desc, paper);
    const auto* p = reinterpret_cast<const uint8_t*>(&DefaultOEMDEV());
    return Built{std::vector<uint8_t>(p, p + sizeof(OEMDEV)), GetPerPageListDefaults(), GetDefaultRetentionCount(),
                 FrontCoverOptionList(), desc->ExcelJobCtrlDefault};
  };
  auto expectSame = [](const Built& a, const Built& b, const std::string& what) {
    EXPECT_EQ(a.dev, b.dev) << what << ": the record";
    EXPECT_EQ(std::memcmp(&a.perPage, &b.perPage, sizeof(a.perPage)), 0) << what;
    EXPECT_EQ(a.retention, b.retention) << what;
    EXPECT_EQ(a.front, b.front) << what;
    EXPECT_EQ(a.excel, b.excel) << what;
  };
  struct Case {
    LibraryKind kind;
    const char* paper;
    bool driverCover;  // the library's record says the driver prints the front cover
  };
  const Case cases[] = {
      {LibraryKind::UiPlugin, "A4", false},
      {LibraryKind::Render, "A4", false},
      {LibraryKind::DeviceDependent, "A4", false},
      {LibraryKind::Render, "Letter", false},
      {LibraryKind::Render, nullptr, false},
      {LibraryKind::DeviceDependent, "A4", true},
      {LibraryKind::Ui, "A4", false},
      {LibraryKind::Render, "A4", false},
      {LibraryKind::Ui, "A4", false},
  };
  // The user-interface library last and first: whichever builds first, each takes what its own build gives.
  std::vector<uint8_t> uiVaried, renderVaried;  // the A4 records of the varied document
  for (VdfFile* file : {sampleFile.get(), varied.get()}) {
    for (bool uiFirst : {false, true}) {
      std::vector<Case> order(std::begin(cases), std::end(cases));
      if (uiFirst) std::rotate(order.begin(), order.begin() + 6, order.end());
      std::vector<DeviceDescription*> taken;
      for (const Case& c : order) {
        const std::string what = std::string(file == varied.get() ? "varied" : "sample") + " kind " +
                                 std::to_string(static_cast<int>(c.kind)) + " paper " + (c.paper ? c.paper : "none") +
                                 (c.driverCover ? " driver cover" : "") + (uiFirst ? " ui first" : "");
        SetCommonLibraryKind(c.kind);
        ResetInTrayTable();
        vdftest::DescPtr own(BuildDeviceDescription(file));
        own->FCoverPrint = c.driverCover ? 1 : own->FCoverPrint;
        const Built want = build(file, own.get(), c.paper);
        if (file == varied.get() && c.paper && !c.driverCover && c.kind == LibraryKind::Ui) uiVaried = want.dev;
        if (file == varied.get() && c.paper && !c.driverCover && c.kind == LibraryKind::Render) renderVaried = want.dev;
        ResetInTrayTable();
        DeviceDescription* shared = AcquireDeviceDescription(file);
        ASSERT_NE(shared, nullptr);
        shared->FCoverPrint = c.driverCover ? 1 : shared->FCoverPrint;
        taken.push_back(shared);
        // Twice: once built (or taken from an earlier library), once taken.
        expectSame(want, build(file, shared, c.paper), what);
        expectSame(want, build(file, shared, c.paper), what + " again");
      }
      for (DeviceDescription* d : taken) FreeDeviceDescription(d);
    }
  }
  // A model without four binding edges binds at its section's default edge (TopBinding, 17) in every library.
  ASSERT_EQ(uiVaried.size(), sizeof(OEMDEV));
  ASSERT_EQ(renderVaried.size(), sizeof(OEMDEV));
  EXPECT_EQ(+reinterpret_cast<const OEMDEV*>(uiVaried.data())->nBinding, 17);
  EXPECT_EQ(+reinterpret_cast<const OEMDEV*>(renderVaried.data())->nBinding, 17);
}

// A description with installed options whose value lists depend on the record's two switches.
vdf::Document WithDeviceOptions() {
  vdf::Document d = Varied();
  tn47test::AddInstalledOptions(
      d,
      {{"OpHDD", u"Hard Disk", {"DisOpHDD", "EnaOpHDD"}, "EnaOpHDD"},
       {"DevUserAuthentication",
        u"Authentication",
        {"DevUserAuthentic_Off", "DevUserAuthentic_InterSV", "DevUserAuthentic_Device"},
        "DevUserAuthentic_Device"},
       {"OpFixSecurePrint", u"Secure Print", {"DisOpFixSecurePrint", "EnaOpFixSecurePrint"}, "EnaOpFixSecurePrint"}});
  return d;
}

// The list's rows and values as bytes, without the pointers (the end rows included).
std::vector<uint8_t> OptionListBytes(const DeviceOptionItem* list) {
  std::vector<uint8_t> out;
  auto add = [&out](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  for (const DeviceOptionItem* row = list; row; ++row) {
    DeviceOptionItem r = *row;
    r.pValues = nullptr;
    add(&r, sizeof r);
    if (row->szKeyword[0] == '\0') break;
    for (const OptionItem* v = row->pValues;; ++v) {
      add(v, sizeof *v);
      if (v->szKeyword[0] == '\0') break;
    }
  }
  return out;
}

// The installed-options list and the default DevOption a library builds over its description: each library
// gets what its own build over a description of its own gives, whichever library built first; the libraries
// that only read it share one, the user-interface library (which marks rows) has a copy of its own, and a
// record with other switches gets its own list.
TEST_F(DescriptionShareTest, DeviceOptionListIsThatOfEachLibrarysOwnBuild) {
  OpenedBytes file(WithDeviceOptions().Build(), vdftest::Mode::InMemory);
  struct Taken {
    std::vector<uint8_t> list;
    std::vector<uint8_t> dev;
    const DeviceOptionItem* at;
  };
  auto build = [&](const DeviceDescription* desc) {
    BuildDefaultDevOption(file.get(), desc, "A4");
    const auto* p = reinterpret_cast<const uint8_t*>(&DefaultDevOption());
    return Taken{OptionListBytes(DeviceOptionList()), std::vector<uint8_t>(p, p + sizeof(DevOption)),
                 DeviceOptionList()};
  };
  struct Case {
    LibraryKind kind;
    int32_t interim, fixSecure;  // the record's switches
  };
  const Case cases[] = {
      {LibraryKind::UiPlugin, 0, 0}, {LibraryKind::Ui, 0, 0},
      {LibraryKind::Render, 0, 0},   {LibraryKind::Render, 1, 0},
      {LibraryKind::Render, 0, 2},   {LibraryKind::Ui, 1, 2},
      {LibraryKind::UiPlugin, 1, 2}, {LibraryKind::DeviceDependent, 0, 0},
  };
  std::vector<DeviceDescription*> taken;
  const DeviceOptionItem* sharedPlain = nullptr;  // the kept list of the record without switches
  for (const Case& c : cases) {
    const std::string what = "kind " + std::to_string(static_cast<int>(c.kind)) + " switches " +
                             std::to_string(c.interim) + "/" + std::to_string(c.fixSecure);
    SetCommonLibraryKind(c.kind);
    vdftest::DescPtr own(BuildDeviceDescription(file.get()));
    own->InterimAuthenticSetting = c.interim;
    own->FixSecurePrintMode = c.fixSecure;
    const Taken want = build(own.get());
    FreeDefaultDevOption();
    ASSERT_NE(want.at, nullptr) << what;
    DeviceDescription* shared = AcquireDeviceDescription(file.get());
    ASSERT_NE(shared, nullptr);
    taken.push_back(shared);
    shared->InterimAuthenticSetting = c.interim;
    shared->FixSecurePrintMode = c.fixSecure;
    for (int pass = 0; pass < 2; ++pass) {  // once built (or taken from an earlier library), once taken
      const Taken got = build(shared);
      EXPECT_EQ(got.list, want.list) << what << " pass " << pass << ": the list";
      EXPECT_EQ(got.dev, want.dev) << what << " pass " << pass << ": the default DevOption";
      const bool plain = c.interim == 0 && c.fixSecure == 0;
      if (c.kind == LibraryKind::Ui) {
        EXPECT_NE(got.at, sharedPlain) << what;
        // Its marks stay in its copy.
        DeviceOptionList()[0].pValues[1].nDisabledMark = 1;
      } else if (plain) {
        if (!sharedPlain) sharedPlain = got.at;
        EXPECT_EQ(got.at, sharedPlain) << what << ": one list for the libraries that read it";
      } else {
        EXPECT_NE(got.at, sharedPlain) << what << ": other switches, other values";
      }
      FreeDefaultDevOption();
    }
  }
  ASSERT_NE(sharedPlain, nullptr);
  EXPECT_EQ(sharedPlain[0].pValues[1].nDisabledMark, 0);
  EXPECT_STREQ(sharedPlain[0].pValues[1].szKeyword, "EnaOpHDD");
  // The values the switches decide: the interim server only with the first, the fixed secure print values only
  // with the second.
  EXPECT_EQ(OptionListCount(sharedPlain[1].pValues), 2);
  EXPECT_EQ(OptionListCount(sharedPlain[2].pValues), 0);
  for (DeviceDescription* d : taken) FreeDeviceDescription(d);
}

TEST_F(DescriptionShareTest, ThreadsTakingItAtOnceShareOneBuild) {
  OpenedBytes file(Varied().Build(), vdftest::Mode::InMemory);
  SetCommonLibraryKind(LibraryKind::Render);
  constexpr int kThreads = 8;
  const std::vector<DeviceDescription*> got =
      tn47test::OnThreadsAtOnce(kThreads, [&] { return AcquireDeviceDescription(file.get()); });
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_NE(got[i], nullptr);
    EXPECT_EQ(got[i]->MediaTypeList, got[0]->MediaTypeList);
    EXPECT_STREQ(got[i]->MediaTypeList[0].szKeyword, "Plain");
  }
  for (DeviceDescription* d : got) FreeDeviceDescription(d);
}

}  // namespace
