// The Consumables dialog the Configure page opens, with the driver's own device library asking snmpd agents on
// loopback addresses: a device of the model shows its supplies (a toner level as a bar in its colour with its
// percentage, a supply that is not queried without its row), a Refresh after the device went away keeps what
// was shown; without the library's SNMP functions no model is supported.
#include <cstring>
#include <string>

#include "configure_page.h"
#include "consumables_dialog.h"
#include "device_library_binding.h"
#include "printer_pages_fixture.h"
#include "snmpd_agent.h"

using namespace printerpagestest;

namespace {

constexpr char kModelAddress[] = "127.0.0.96";
constexpr int kFirstLabel = 1784, kRefresh = 1782;

// The sample device with its first supply at 74 of 200 (the cyan toner at 37%).
std::map<std::string, snmpdtest::Value> CyanAt37() {
  auto values = snmpdtest::DeviceOverrides();
  values[".1.3.6.1.2.1.43.11.1.1.9.1.1"] = {"integer", "74"};
  return values;
}

class ConsumablesPeerTest : public PrinterPageTest {
 protected:
  void SetUp() override {
    if (!snmpdtest::SnmpdInstalled()) GTEST_SKIP() << "snmpd is not installed";
    PrinterPageTest::SetUp();
    // The driver's own device library, which asks the device over SNMP.
    UnbindDeviceDependentLibrary();
    const std::u16string dd = (tn47test::DriverDir() / "TRAXQELD.DLL").u16string();
    BindDeviceDependentLibraryFile(reinterpret_cast<LPCWSTR>(dd.c_str()));
    ASSERT_NE(DeviceLibrary().MIB_MrkSupRequest, nullptr);
  }
  // The dialog as command 1101 opens it from the Configure page, for the device at address.
  void OpenFor(const char* address, std::vector<automation::DialogStep> steps) {
    HWND page = Open(102, Prc_PrnDeviceOptionProc);
    std::memset(State()->szDeviceAddress, 0, sizeof(State()->szDeviceAddress));
    std::strcpy(State()->szDeviceAddress, address);
    automation::ScriptNextDialog(std::move(steps));
    SendMessageW(page, WM_COMMAND, 1101, 0);
    automation::Pump();
  }
  // The controls of supply k (from 0): label, status, bar, percentage.
  static HWND Control(HWND dialog, int k, int part) { return GetDlgItem(dialog, kFirstLabel + 4 * k + part); }
  static bool Shown(HWND dialog, int k, int part) { return IsWindowVisible(Control(dialog, k, part)) != FALSE; }
};

TEST_F(ConsumablesPeerTest, TheDevicesSuppliesAndARefreshAfterItWentAway) {
  snmpdtest::Agent agent(kModelAddress, CyanAt37(), snmpdtest::kPrivateTables, snmpdtest::DevicePrivateTables());
  for (int i = 0; i < 50 && agent.log().find("NET-SNMP version") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  LRESULT bar = -1, colour = -1, barAfter = -1;
  std::u16string percent, percentAfter;
  bool cyanBar = false, hiddenLabel = true, hiddenBar = true;
  OpenFor(kModelAddress, {automation::step::Do([&](HWND d) {
                            cyanBar = Shown(d, 1, 2);
                            bar = SendMessageW(Control(d, 1, 2), PBM_GETPOS, 0, 0);
                            colour = SendMessageW(Control(d, 1, 2), PBM_GETBARCOLOR, 0, 0);
                            percent = TextOf(Control(d, 1, 3));
                            hiddenLabel = Shown(d, 5, 0);  // Consumable6: a supply the device does not report
                            hiddenBar = Shown(d, 5, 2);
                            agent.Stop();
                          }),
                          automation::step::Click(kRefresh), automation::step::Do([&](HWND d) {
                            barAfter = SendMessageW(Control(d, 1, 2), PBM_GETPOS, 0, 0);
                            percentAfter = TextOf(Control(d, 1, 3));
                          }),
                          automation::step::Click(IDCANCEL)});
  EXPECT_TRUE(cyanBar);
  EXPECT_EQ(bar, 37);
  EXPECT_EQ(colour, static_cast<LRESULT>(RGB(0, 255, 255)));
  EXPECT_EQ(percent, u"37%");
  EXPECT_FALSE(hiddenLabel) << "the row vanishes with its label";
  EXPECT_FALSE(hiddenBar);
  EXPECT_EQ(barAfter, 37) << "a device that no longer answers changes nothing shown";
  EXPECT_EQ(percentAfter, u"37%");
}

// A device library whose SNMP functions are not complete (the pages' stand-in has none) supports no model: the
// dialog names the printer and asks nothing.
TEST_F(PrinterPageTest, ConsumablesWithoutTheDeviceLibrarysSnmpSupportNoModel) {
  HWND page = Open(102, Prc_PrnDeviceOptionProc);
  std::strcpy(State()->szDeviceAddress, kModelAddress);
  automation::ScriptNextDialog({automation::step::Click(IDCANCEL)});
  SendMessageW(page, WM_COMMAND, 1101, 0);
  automation::Pump();
  const auto boxes = automation::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Printer is not support.");
  EXPECT_EQ(boxes[0].caption, u"Office") << "the printer's name as caption";
}

}  // namespace
