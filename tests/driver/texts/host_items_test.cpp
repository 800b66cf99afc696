// The host's printer-property items set from the installed device options, and the available memory
// stored as printer data. Item names come from the image and string library.
#include <gtest/gtest.h>
#include <platform/store_control.h>

#include <memory>
#include <string>
#include <vector>

#include "oemdev_builder.h"
#include "printer_records.h"
#include "shared_utils.h"
#include "texts_fixture.h"

namespace {

// The installed-options list of a small model: memory with 11 values, tray 1, duplex and disk.
class HostItemsTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, since everything below builds on its fresh store.
    FreshStoreTest::SetUp();
    // Loaded as a data file, so the module only supplies resources and none of its code runs.
    resources_ = LoadLibraryExW(reinterpret_cast<LPCWSTR>(platform::Utf8ToWide(TEXTS_TRAXQELR).c_str()), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources_, nullptr);
    SetImageResourceModule(resources_);

    vdf::Document d;
    auto& dev = d.Options("DeviceOption", "r28");
    // The order of these four rows gives the indexes used in DevOption::Option: 0 is memory, 1
    // tray 1, 2 the duplexer and 3 the disk. Moving a row changes what each test below sets.
    for (const char* k : {"OpMemory", "OpInTray1", "OpDuplex", "OpHDD"}) dev.Add(k, u"option");
    auto& mem = d.Options("OpMemory", "r148");
    // Eleven rows, Mem0 to Mem10. A memory selection of 10 therefore still names a row here,
    // although a test below expects it to change nothing.
    for (int i = 0; i <= 10; ++i) mem.Add("Mem" + std::to_string(i), u"size");
    auto& tray = d.Options("OpInTray1", "r148");
    tray.Add("DisOpInTray1", u"Off");
    tray.Add("EnaOpInTray1", u"On");
    auto& duplex = d.Options("OpDuplex", "r148");
    duplex.Add("DisOpDuplex", u"Off");
    duplex.Add("EnaOpDuplex", u"On");
    auto& hdd = d.Options("OpHDD", "r148");
    hdd.Add("DisOpHDD", u"Off");
    hdd.Add("enaOpHDD", u"On");
    file_ = std::make_unique<textstest::OpenedDoc>(d);
    desc_ = BuildDeviceDescription(file_->get());
    ASSERT_NE(desc_, nullptr);
    // Needs the description built just above. The tests start from a copy of DefaultDevOption()
    // and change single selections in it.
    BuildDefaultDevOption(file_->get(), desc_, nullptr);
    ASSERT_NE(DeviceOptionList(), nullptr);

    InitDocSheetContext(doc_.get());
    cui_.poemuiobj = &uiObject_;
    doc_->pOemCUIPParam = &cui_;
    doc_->pOemUIPSParam = &ps_;
    doc_->pDriverUI = &recorder_;
    // The page leads to the document context, which in turn leads to the item list, the host UI
    // object and the recorder. This is the path the functions under test follow from a bare page
    // pointer.
    page_.lParam = reinterpret_cast<LPARAM>(doc_.get());
  }
  // GoogleTest runs this even when an ASSERT in SetUp stopped it early, so resources_ may still be
  // null here. The module is deregistered before it is unloaded, so that no stale handle stays
  // registered, and the base fixture is torn down last.
  void TearDown() override {
    FreeDefaultDevOption();
    FreeDeviceDescription(desc_);
    SetImageResourceModule(nullptr);
    if (resources_) FreeLibrary(resources_);
    FreeStoreTest();
  }
  void FreeStoreTest() { FreshStoreTest::TearDown(); }

  // The text lives in its own heap string, so pName stays valid when names_ or items_ grows. The
  // returned reference does not: the next push_back may move the items. Sel starts at -5, a value
  // no test expects as a result, so an untouched item can be told from one set to 0.
  OPTITEM& Add(const std::u16string& name, BYTE level = 2) {
    names_.push_back(std::make_unique<std::u16string>(name));
    OPTITEM item{};
    item.Level = level;
    item.pName = names_.back()->data();
    item.Sel = -5;
    items_.push_back(item);
    return items_.back();
  }
  // Here pName carries a resource id instead of pointing to text, so nothing has to be kept alive
  // in names_.
  OPTITEM& AddId(WORD id, BYTE level = 2) {
    OPTITEM item{};
    item.Level = level;
    item.pName = HostResourceName(id);
    item.Sel = -5;
    items_.push_back(item);
    return items_.back();
  }
  // Call this after the last Add or AddId. It hands out the vector's raw storage and size, and a
  // later push_back could leave the host list pointing at freed memory with an old count.
  void Bind() {
    cui_.pDrvOptItems = items_.data();
    cui_.cDrvOptItems = static_cast<DWORD>(items_.size());
  }

  HMODULE resources_ = nullptr;
  std::unique_ptr<textstest::OpenedDoc> file_;
  DeviceDescription* desc_ = nullptr;
  std::unique_ptr<DocSheetContext> doc_ = std::make_unique<DocSheetContext>();
  OEMUIOBJ uiObject_{};
  OEMCUIPPARAM cui_{};
  OEMUIPSPARAM ps_{};
  textstest::RecordingDriverUI recorder_;
  PROPSHEETPAGEW page_{};
  std::vector<std::unique_ptr<std::u16string>> names_;
  std::vector<OPTITEM> items_;
};

}  // namespace

TEST_F(HostItemsTest, InstalledOptionsSetTheHostsItems) {
  items_.reserve(16);
  Add(u"InstalledMemory (MB)");       // 0
  AddId(kHostAvailableMemoryNameId);  // 1
  Add(u"PaperCassette1");             // 2
  Add(u"OptionalDuplexer");           // 3
  Add(u"HardDisk");                   // 4
  Add(u"PaperCassette5");             // 5: no device option row
  Add(u"HardDisk", 1);                // 6: other level
  AddId(9006);                        // 7: a resource id, not a name
  AddId(kHostAvailableMemoryNameId);  // 8
  Bind();
  DevOption dev = DefaultDevOption();
  dev.Option[0] = 3;  // memory: the fourth size
  dev.Option[1] = 1;  // tray 1 installed
  dev.Option[2] = 0;  // no duplexer
  dev.Option[3] = 1;  // disk ("ena" in lower case)
  // Changes the host's own view, because Bind passed the storage itself. Starting hidden lets the
  // checks below show that the item is made visible for the notification.
  items_[3].Flags = OPTIF_HIDE;
  SyncPpdInstallableOptions(&page_, &dev);

  EXPECT_EQ(items_[0].Sel, 3);  // the selection index, not 0 or 1
  // This item started with no flags, so being hidden afterwards is a result of the update and not
  // a restored state.
  EXPECT_EQ(items_[0].Flags, static_cast<DWORD>(OPTIF_CHANGED | OPTIF_HIDE));
  // Both items with the available-memory id get the figure for memory selection 3, not just the
  // first one.
  EXPECT_EQ(items_[1].Sel, 12582);
  EXPECT_EQ(items_[8].Sel, 12582);
  EXPECT_EQ(items_[2].Sel, 1);
  EXPECT_EQ(items_[3].Sel, 0);
  EXPECT_EQ(items_[4].Sel, 1);
  EXPECT_EQ(items_[5].Sel, -5);
  EXPECT_EQ(items_[6].Sel, -5);
  EXPECT_EQ(items_[7].Sel, -5);
  // Installable items are shown while the host is told, then hidden again; all in printer mode.
  for (const auto& call : recorder_.calls) EXPECT_EQ(call.mode, static_cast<DWORD>(OEMCUIP_PRNPROP));
  // Six items change (0, 1, 2, 3, 4 and 8), with one notification for each. Installed memory is
  // told first and both available-memory items next, so the duplexer comes only at index 4.
  ASSERT_EQ(recorder_.calls.size(), 6u);
  EXPECT_EQ(recorder_.calls[0].item, &items_[0]);
  EXPECT_EQ(recorder_.calls[1].item, &items_[1]);
  EXPECT_EQ(recorder_.calls[2].item, &items_[8]);
  EXPECT_EQ(recorder_.calls[4].item, &items_[3]);
  // The recorder keeps the flags as they were at the call, while its item pointer shows the
  // present state. Hence the flag is clear here and set again in the next check.
  EXPECT_EQ(recorder_.calls[4].flags & OPTIF_HIDE, 0u);
  EXPECT_EQ(items_[3].Flags & OPTIF_HIDE, static_cast<DWORD>(OPTIF_HIDE));
}

TEST_F(HostItemsTest, MemorySelectionsOutsideTheTableChangeNothing) {
  Add(u"InstalledMemory");
  AddId(kHostAvailableMemoryNameId);
  Bind();
  struct Case {
    int32_t sel;
    // Selection 9 is still passed on but gives an available memory of 0. From 10 upwards, and for
    // -1, both items keep -5; 1 << 30 checks that a huge index is rejected before any lookup.
    LONG memory, available;
  } cases[] = {{0, 0, 11534}, {8, 8, 12582}, {9, 9, 0}, {10, -5, -5}, {11, -5, -5}, {-1, -5, -5}, {1 << 30, -5, -5}};
  for (const Case& c : cases) {
    // Both are reset for each case; otherwise the values left by case 9 would make the cases
    // without effect fail.
    items_[0].Sel = items_[1].Sel = -5;
    DevOption dev = DefaultDevOption();
    dev.Option[0] = c.sel;
    SyncPpdInstallableOptions(&page_, &dev);
    EXPECT_EQ(items_[0].Sel, c.memory) << c.sel;
    EXPECT_EQ(items_[1].Sel, c.available) << c.sel;
  }
}

TEST_F(HostItemsTest, NothingWithoutAHostedSheet) {
  Add(u"InstalledMemory");
  Bind();
  DevOption dev = DefaultDevOption();
  dev.Option[0] = 2;
  PROPSHEETPAGEW standalone{};
  // The stand-alone page also has a context behind lParam, so a null check alone would not tell it
  // from a hosted one.
  standalone.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
  SyncPpdInstallableOptions(&standalone, &dev);
  SyncPpdInstallableOptions(nullptr, &dev);
  EXPECT_EQ(items_[0].Sel, -5);
  // A printer sheet uses the document context it links to.
  auto prn = std::make_unique<PrinterSheetContext>();
  // No printer handle is needed, since the update only touches the items reached through doc_.
  InitPrinterSheetContext(prn.get(), nullptr, doc_.get());
  PROPSHEETPAGEW prnPage{};
  prnPage.lParam = reinterpret_cast<LPARAM>(prn.get());
  SyncPpdInstallableOptions(&prnPage, &dev);
  EXPECT_EQ(items_[0].Sel, 2);
}

TEST_F(HostItemsTest, AvailableMemoryIsStoredAsPrinterData) {
  ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("TN47 Office"), WSTR("TN47-2 PS"), WSTR("LPT1:")));
  // Writing printer data requires administer access on the handle.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(WSTR("TN47 Office"), &printer, &defaults));
  auto prn = std::make_unique<PrinterSheetContext>();
  InitPrinterSheetContext(prn.get(), printer, doc_.get());
  PROPSHEETPAGEW prnPage{};
  prnPage.lParam = reinterpret_cast<LPARAM>(prn.get());
  Add(u"InstalledMemory");
  // The reference is used at once, before another push_back could move the item. The figure is set
  // directly because no sync runs in this test: the stored value has to come from the item's
  // selection.
  AddId(kHostAvailableMemoryNameId).Sel = 12582;
  Bind();
  SaveFreeMemPrinterData(&prnPage);
  DWORD type = 0, value = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(printer, WSTR("FreeMem"), &type, reinterpret_cast<LPBYTE>(&value), sizeof(value), &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 12582u);
  ClosePrinter(printer);
}
