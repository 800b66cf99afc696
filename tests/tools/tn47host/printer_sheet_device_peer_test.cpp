// The printer sheet through tn47host against a device on a loopback address that answers SNMP (snmpd) and the
// web API (the device peer): the Configure page's Refresh brings the device's options into the stored
// DevOption, an applied page asks the device nothing when it becomes active again, and pictures of the pages.
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "device_peer_host_fixture.h"
#include "nvx_device_peer.h"
#include "printer_records.h"
#include "tn47host_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr char kAddress[] = "127.0.0.86";
constexpr int kSlotHdd = 6;  // OpHDD: DisOpHDD 0, EnaOpHDD 1 (the device answers EnaOpHDD)

class PrinterSheetDevice : public tn47hosttest::DevicePeerHostTest {
 protected:
  void SetUp() override {
    StartDevice(kAddress, "127.0.0.87");
    if (IsSkipped() || HasFatalFailure()) return;
    peer_->SetFixture(R"({"configuration": {"port": )" + std::to_string(peer_->apiPort()) + R"(, "secure": true},
      "capability": {"authType": "Server", "accountTrack": "AccountPassword", "anonymousLogin": true, "revision": 1},
      "encryption": {"keyKind": "UserDefined", "passPhrase": "Phrase-Of-The-Device"}})");
    std::string out;
    ASSERT_EQ(Run("printer add --name Device --address " + std::string(kAddress), &out), 0) << out;
  }
  int Sheet(const std::string& script, std::string* out, const std::string& options = "") {
    const fs::path file = tmp() / "sheet.txt";
    std::ofstream(file) << script;
    return Run("ui printer --printer Device --script '" + file.string() + "' " + options, out);
  }
  DevOption Stored() {
    PlatformStoreReset();
    HANDLE printer = nullptr;
    DevOption dev{};
    EXPECT_TRUE(OpenPrinterW(WSTR("Device"), &printer, nullptr));
    DWORD type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(printer, WSTR("DevOption"), &type, reinterpret_cast<LPBYTE>(&dev), sizeof(dev), &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    ClosePrinter(printer);
    return dev;
  }
  void Store(const DevOption& dev) {
    PlatformStoreReset();
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(WSTR("Device"), &printer, &admin));
    EXPECT_EQ(SetPrinterDataW(printer, WSTR("DevOption"), REG_BINARY,
                              reinterpret_cast<LPBYTE>(const_cast<DevOption*>(&dev)), sizeof(dev)),
              static_cast<DWORD>(ERROR_SUCCESS));
    ClosePrinter(printer);
    PlatformStoreReset();
  }
  // Runs a sheet script that must succeed and gives what it asked the device: the web-API peer's log and the
  // number of SNMP requests.
  void SheetAsks(const std::string& script, std::string* out, std::string* log, int* snmp) {
    peer_->ClearLog();
    const int before = agent_->Requests();
    ASSERT_EQ(Sheet(script, out), 0) << *out;
    *log = peer_->Log();
    *snmp = agent_->Requests() - before;
  }
};

TEST_F(PrinterSheetDevice, RefreshAndApplyStoreTheDevicesOptions) {
  DevOption dev = Stored();
  ASSERT_EQ(dev.Option[kSlotHdd], 1) << "the printer's initialisation read the device";
  dev.Option[kSlotHdd] = 0;
  dev.AutoAcquisition = 0;
  Store(dev);
  std::string out;
  // Refresh answered No changes nothing.
  ASSERT_EQ(Sheet("answer no\nclick 1062\nok\n", &out), 0) << out;
  EXPECT_EQ(Stored().Option[kSlotHdd], 0) << out;
  // Yes, and Yes to the question about the other model the device turns out to be.
  ASSERT_EQ(Sheet("answer yes\nanswer yes\nclick 1062\napply\nok\n", &out), 0) << out;
  EXPECT_NE(out.find("OK: the printer pages stored their settings"), std::string::npos) << out;
  EXPECT_EQ(Stored().Option[kSlotHdd], 1) << "Refresh read EnaOpHDD from the device\n" << out;
}

TEST_F(PrinterSheetDevice, AnAppliedPageAsksTheDeviceNothingWhenItComesBack) {
  DevOption dev = Stored();
  dev.AutoAcquisition = 1;
  Store(dev);
  std::string out, once, again;
  int snmpOnce = 0, snmpAgain = 0;
  ASSERT_NO_FATAL_FAILURE(SheetAsks("cancel\n", &out, &once, &snmpOnce));
  ASSERT_FALSE(once.empty()) << "the page acquires when it becomes active";
  ASSERT_GT(snmpOnce, 0);
  // A change on the Settings page makes the sheet appliable; Apply reaches the Configure page too.
  ASSERT_NO_FATAL_FAILURE(SheetAsks("page 2\ncheck 1238 on\napply\npage 1\ncancel\n", &out, &again, &snmpAgain));
  EXPECT_EQ(again, once) << "only the first activation asked the device";
  EXPECT_EQ(snmpAgain, snmpOnce) << "over SNMP too";
}

// The Acquisition Setting dialog closed with OK and nothing changed asks the device nothing more than the page's
// activation did; without automatic acquisition the page asks nothing at all.
TEST_F(PrinterSheetDevice, NothingChangedOrNoAutomaticAcquisitionAsksTheDeviceNothing) {
  DevOption dev = Stored();
  dev.AutoAcquisition = 1;
  Store(dev);
  std::string out, activation, log;
  int snmpActivation = 0, snmp = 0;
  ASSERT_NO_FATAL_FAILURE(SheetAsks("cancel\n", &out, &activation, &snmpActivation));
  ASSERT_NO_FATAL_FAILURE(SheetAsks("click 1858\nok\ncancel\n", &out, &log, &snmp));
  EXPECT_EQ(log, activation);
  EXPECT_EQ(snmp, snmpActivation);

  dev.AutoAcquisition = 0;
  Store(dev);
  ASSERT_NO_FATAL_FAILURE(SheetAsks("cancel\n", &out, &log, &snmp));
  EXPECT_EQ(log, "");
  EXPECT_EQ(snmp, 0);
}

// Layout 156: the Media Type Setting dialog its button opens changes tray 3's paper type, and the sheet's Apply
// stores it with the printer's DevOption.
TEST_F(PrinterSheetDevice, OnLayout156TheMediaTypeDialogChangesATrayThatApplyStores) {
  DevOption dev = Stored();
  dev.AutoAcquisition = 0;  // the device's trays would answer over the change
  dev.TrayRows[2].nPaperType = 1;
  Store(dev);
  std::string out;
  ASSERT_EQ(Sheet("click 1847\nchoose 1844 \"Tray 3\"\nchoose 1003 \"Recycled Paper\"\nok\napply\nok\n", &out,
                  "--configure-layout 156"),
            0)
      << out;
  const DevOption after = Stored();
  // Packed rows: copied, never bound.
  const int16_t type = after.TrayRows[2].nPaperType, other = after.TrayRows[1].nPaperType,
                otherBefore = dev.TrayRows[1].nPaperType;
  EXPECT_STREQ(after.TrayRows[2].szTrayKey, "InTray3");
  EXPECT_EQ(type, 2) << "Recycled Paper\n" << out;
  EXPECT_EQ(other, otherBefore) << "the other trays keep theirs";
}

TEST_F(PrinterSheetDevice, PicturesOfThePagesAndDialogs) {
  const fs::path pictures = tn47test::DriverDir().parent_path() / "pictures" / "printer_pages";
  std::error_code ec;
  fs::create_directories(pictures, ec);
  std::string out;
  ASSERT_EQ(Sheet("png configure-156\ncommand 1101\npng consumables\ncancel\nclick 1858\npng acquisition-setting\n"
                  "cancel\npage 2\npng settings\nclick 860\npng my-tab-setting\ncancel\ncancel\n",
                  &out, "--configure-layout 156 --png '" + pictures.string() + "'"),
            0)
      << out;
  for (const char* name : {"configure-156", "consumables", "acquisition-setting", "settings", "my-tab-setting"})
    EXPECT_TRUE(fs::exists(pictures / (std::string(name) + ".png"))) << name << "\n" << out;
}

}  // namespace
