// Conversations with a USB printer: the options and tray media from the status job (a stand-in port monitor
// answers it), the document sheet without a web-API part, the readers and the login check that ask nothing,
// and the Configure page's messages for a queue that cannot be asked.
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "bidi_exports.h"
#include "description_loading.h"
#include "device_conversation.h"
#include "device_fixture.h"
#include "device_readers.h"
#include "device_shims.h"
#include "dialog_utils.h"
#include "middle_server_cache.h"
#include "oemdev_builder.h"
#include "paper_lookups.h"
#include "shared_utils.h"
#include "user_auth_store.h"

namespace {

namespace fs = std::filesystem;
using devtest::W;

// Drives the driver's acquisition calls against a USB queue inside the test process and checks
// what they change and which message boxes they raise. PortMonitor polls the spool files on its
// own thread, takes the reply path out of each finished status job and leaves this text there;
// AcquireDeviceOptions then returns with the DevOption updated from it. The fixture opens the
// queue and builds the records that the calls share. A test that expects a status job must have a
// PortMonitor alive before the call, and calls Printed() afterwards to empty the queue.
constexpr char kAnswer[] =
    "[PrinterStatus]\r\n"
    "TYPE=MFP\r\nRAMSIZE=192\r\nHDD=ENABLE\r\nDUPLEXUNIT=ENABLE\r\n"
    "INTRAY3=ENABLE\r\nINTRAY4=ENABLE\r\n"
    "TRAY3PAPERSIZE=A4\r\nTRAY3PAPERDIRECTION=LEF\r\n"
    "TRAY4PAPERSIZE=A4\r\nTRAY4PAPERDIRECTION=SEF\r\n";

// Answers every status job of the spooler with kAnswer, as the port monitor of a USB printer does.
class PortMonitor {
 public:
  PortMonitor() {
    thread_ = std::thread([this] {
      while (!stop_) {
        // There is no notification to wait for, so ids 1 to 63 are probed on each pass. Ids
        // already answered are skipped, otherwise a spool file that is still there would be
        // answered and counted again.
        for (DWORD id = 1; id < 64; ++id) {
          if (answered_.count(id)) continue;
          const std::string spool = PlatformSpoolFilePath(id);
          if (spool.empty() || !fs::exists(spool)) continue;
          std::ifstream in(spool, std::ios::binary);
          const std::string job((std::istreambuf_iterator<char>(in)), {});
          const size_t at = job.find("COMMENT = \"");
          // The job may still be being written: without the exit sequence at its end it is left
          // for a later pass.
          if (at == std::string::npos || !job.ends_with("\x1B%-12345X")) continue;
          // The search text is 11 characters long, quote included. Found at 100, it puts the path
          // at 111; a closing quote at 131 gives a length of 131 - 111 = 20.
          const size_t end = job.find('"', at + 11);
          const std::string path = job.substr(at + 11, end - at - 11);
          const std::u16string wide(path.begin(), path.end());
          const std::string target = PlatformHostPath(reinterpret_cast<LPCWSTR>(wide.c_str()));
          // The reply is written under another name and renamed when complete, so the waiting side
          // never opens half a reply. The temporary stream closes at the end of this statement,
          // before the rename.
          std::ofstream(target + ".part", std::ios::binary) << kAnswer;
          fs::rename(target + ".part", target);
          answered_.insert(id);
          ++jobs_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  // The thread must be joined before its std::thread is destroyed, or the program terminates. It
  // notices the flag after finishing its pass and the 10 ms sleep.
  ~PortMonitor() {
    stop_ = true;
    thread_.join();
  }
  int jobs() const { return jobs_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> jobs_{0};
  // Touched by the polling thread alone, so it needs no lock; the two members above are atomic
  // because the test thread uses them too.
  std::set<DWORD> answered_;
  std::thread thread_;
};

class UsbConversation : public tn47test::FreshStoreTest {
 protected:
  static void SetUpTestSuite() { devtest::UiLibraryOnce::Attach(); }
  static void TearDownTestSuite() { devtest::UiLibraryOnce::Detach(); }
  void SetUp() override {
    FreshStoreTest::SetUp();
    devtest::AddUsbPrinter(u"Usb", u"USB001", PRINTER_ATTRIBUTE_ENABLE_BIDI, 0);
    // Printed() purges the queue through this handle, which takes administer rights on the
    // printer.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(WSTR("Usb"), &printer_, &all));
    dev_ = DefaultDevOption();
    oem_ = std::make_unique<OEMDEV>(DefaultOEMDEV());
    sheet_ = std::make_unique<SheetUiState>();
    com_ = NVXCom_Create();
    automation::ResetDialogAutomation();
  }
  void TearDown() override {
    NVXCom_Delete(com_);
    ClosePrinter(printer_);
    automation::ResetDialogAutomation();
    FreshStoreTest::TearDown();
  }
  // The queue emptied, as a printed status job leaves it.
  void Printed() { ASSERT_TRUE(SetPrinterW(printer_, 0, nullptr, PRINTER_CONTROL_PURGE)); }
  std::vector<std::u16string> Boxes() {
    std::vector<std::u16string> out;
    for (const auto& b : automation::MessageBoxes()) out.push_back(b.caption + u"|" + b.text);
    return out;
  }
  // Builds an expected box in the form Boxes() returns, caption, bar, text, from message numbers,
  // so the tests don't depend on the wording.
  static std::u16string Box(int caption, int text) {
    WCHAR a[320] = {}, b[320] = {};
    GetMessageText(caption, a, 320);
    GetMessageText(text, b, 320);
    return std::u16string(reinterpret_cast<const char16_t*>(a)) + u"|" + reinterpret_cast<const char16_t*>(b);
  }

  HANDLE printer_ = nullptr;
  DevOption dev_{};
  std::unique_ptr<OEMDEV> oem_;
  std::unique_ptr<SheetUiState> sheet_;
  NVXCom* com_ = nullptr;
};

// The sample model names its output sizes "Out..."; the status job answers the device's own size names. For
// these cases the A4 row carries the device's name.
class RenamedA4 {
 public:
  // The row is changed in place in the driver's own size table and the destructor undoes it. The
  // walk stops at the row with an empty keyword; without an OutA4 row, row() stays null and the
  // test asserts on that.
  RenamedA4() {
    for (OptionItem* row = UiMediaTypeLists()->sizes; row->szKeyword[0]; ++row)
      if (std::strcmp(row->szKeyword, "OutA4") == 0) row_ = row;
    if (row_) std::strcpy(row_->szKeyword, "A4");
  }
  ~RenamedA4() {
    if (row_) std::strcpy(row_->szKeyword, "OutA4");
  }
  const OptionItem* row() const { return row_; }

 private:
  OptionItem* row_ = nullptr;
};

TEST_F(UsbConversation, OptionsAndTraysFromTheStatusJob) {
  PortMonitor monitor;
  RenamedA4 a4;
  ASSERT_NE(a4.row(), nullptr);
  // Starts from the opposite of the reply's HDD=ENABLE, so the change to EnaOpHDD can only come
  // from the status job.
  devtest::Select(&dev_, "OpHDD", "DisOpHDD");
  int options = -1, trays = -1;
  ASSERT_EQ(AcquireDeviceOptions(39, 1, 1, "", DeviceLibrary().hModule, WSTR("Usb"), &dev_, &options, &trays), 0);
  Printed();
  EXPECT_EQ(devtest::Selected(dev_, "OpHDD"), devtest::ValueIndex("OpHDD", "EnaOpHDD"));
  EXPECT_EQ(options, 1);
  EXPECT_EQ(trays, 1);
  int t3 = -1;
  for (int k = 0; k < 10; ++k)
    if (std::string(dev_.TrayRows[k].szTrayKey) == "InTray3") t3 = k;
  ASSERT_GE(t3, 0);
  EXPECT_EQ(dev_.TrayRows[t3].nPaperSize, a4.row()->nValue);

  // The same answers again: the trays still count as changed, the options not.
  ASSERT_EQ(AcquireDeviceOptions(39, 1, 1, "", DeviceLibrary().hModule, WSTR("Usb"), &dev_, &options, &trays), 0);
  Printed();
  EXPECT_EQ(options, 0);
  EXPECT_EQ(trays, 1);
  EXPECT_EQ(monitor.jobs(), 2);

  // A model whose only input tray is the automatic one asks no tray and keeps the DevOption's tray rows.
  DeviceDescription* desc = LibraryDeviceDescription();
  OptionItemC* trayList = desc->InTrayList;
  OptionItemC onlyAuto[2] = {trayList[0], OptionItemC{}};
  ASSERT_STREQ(onlyAuto[0].szKeyword, "InTrayAuto");
  // The description is shared and now points to a local array. The result is kept and the pointer
  // put back before the assertions that could leave the test early.
  desc->InTrayList = onlyAuto;
  DevOption fresh = DefaultDevOption();
  const DevOption before = fresh;
  const int result = AcquireDeviceOptions(39, 1, 1, "", DeviceLibrary().hModule, WSTR("Usb"), &fresh, &options, &trays);
  desc->InTrayList = trayList;
  Printed();
  ASSERT_EQ(result, 0);
  EXPECT_EQ(trays, 0);
  EXPECT_EQ(std::memcmp(before.TrayRows, fresh.TrayRows, sizeof(fresh.TrayRows)), 0);
}

TEST_F(UsbConversation, TheDocumentSheetAcquiresWithoutTheWebApi) {
  PortMonitor monitor;
  devtest::Select(&dev_, "OpHDD", "DisOpHDD");
  EXPECT_EQ(Bidi_DocumentPropertySheets_Init(printer_, WSTR("Usb"), com_, &dev_, sheet_.get(), oem_.get()), 0);
  Printed();
  EXPECT_EQ(devtest::Selected(dev_, "OpHDD"), devtest::ValueIndex("OpHDD", "EnaOpHDD"));
  EXPECT_EQ(sheet_->szDeviceAddress[0], 0);
  EXPECT_EQ(com_->configCached, 0u) << "no configuration check: no web-API part";
  EXPECT_EQ(monitor.jobs(), 1);
}

// No PortMonitor runs here, so the calls have to return 0 without a reply from the device. Four
// quiet readers raise no box; the three verbose ones raise the same box once each.
TEST_F(UsbConversation, ReadersAndTheLoginCheckAskNothing) {
  DevStampList stamps{};
  DevProfileList profiles{};
  char detail[kVerifyDetailBytes];
  EXPECT_EQ(ReadDeviceStampNames(nullptr, printer_, com_, &dev_, oem_.get(), sheet_.get(), &stamps), 0);
  EXPECT_EQ(ReadDeviceHeaderFooters(nullptr, printer_, com_, &dev_, oem_.get(), sheet_.get()), 0);
  EXPECT_EQ(ReadDeviceOverlays(nullptr, printer_, com_, &dev_, oem_.get(), sheet_.get()), 0);
  EXPECT_EQ(ReadDeviceColorProfiles(nullptr, printer_, com_, &dev_, oem_.get(), sheet_.get(), &profiles), 0);
  EXPECT_TRUE(Boxes().empty()) << "the quiet readers say nothing";
  EXPECT_EQ(ReadDeviceStampNamesVerbose(nullptr, printer_, com_, &dev_, oem_.get(), sheet_.get(), &stamps), 0);
  EXPECT_EQ(ReadDeviceHeaderFootersVerbose(nullptr, printer_, com_, &dev_, oem_.get(), sheet_.get()), 0);
  EXPECT_EQ(ReadDeviceOverlaysVerbose(nullptr, printer_, com_, &dev_, oem_.get(), sheet_.get()), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>(3, Box(7, 154))));
  // A value set beforehand, so that a write by the login check would show.
  WriteUpdateFlag(printer_, 2);
  EXPECT_EQ(VerifyDeviceLogin(nullptr, printer_, com_, &dev_, oem_.get(), detail, 0, 0), 0);
  EXPECT_EQ(ReadUpdateFlag(printer_), 2) << "nothing was asked, nothing written";
  EXPECT_EQ(com_->configCached, 0u);
}

// Each row gives one reason: no bidirectional support, a queue set offline, a paused queue.
// Whatever the reason, the call returns 0 with one warning box, clears the three outputs and
// leaves the DevOption byte for byte as it was.
TEST_F(UsbConversation, RefreshNamesWhyTheQueueCannotBeAsked) {
  struct Case {
    DWORD attributes, status;
    int text;
  } cases[] = {
      {0, 0, 290},
      {PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_WORK_OFFLINE, 0, 291},
      {PRINTER_ATTRIBUTE_ENABLE_BIDI, PRINTER_STATUS_PAUSED, 292},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::u16string name = u"Usb" + devtest::Wide(std::to_string(++n));
    devtest::AddUsbPrinter(name, u"USB10" + devtest::Wide(std::to_string(n)), c.attributes, c.status);
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(W(name), &h, nullptr));
    automation::ResetDialogAutomation();
    AcquisitionRequest request{};
    // Starting at -1 shows that the zeros checked below were written by the call.
    int declined = -1, reset = -1, changed = -1;
    const DevOption before = dev_;
    EXPECT_EQ(AcquireDeviceConfiguration(nullptr, h, com_, &dev_, oem_.get(), sheet_.get(), &request, &declined, &reset,
                                         &changed),
              0);
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{Box(7, c.text)}) << c.text;
    EXPECT_EQ(automation::MessageBoxes()[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(declined, 0);
    EXPECT_EQ(reset, 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(std::memcmp(&before, &dev_, sizeof(dev_)), 0);
    FreeAcquisitionRequest(&request);
    ClosePrinter(h);
  }
}

}  // namespace
