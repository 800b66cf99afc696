// tn47host printer add --address against a device on a loopback address that answers SNMP (snmpd) and the
// web API (the device peer): the printer's initialisation stores what the device answered.
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "nvx_device_peer.h"
#include "printer_records.h"
#include "snmpd_agent.h"
#include "tn47host_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr char kAddress[] = "127.0.0.81";

// Selections of the sample model's installed options (DeviceOption section order) and the values meant.
constexpr int kSlotHdd = 6;            // OpHDD: DisOpHDD 0, EnaOpHDD 1
constexpr int kSlotUserAuth = 8;       // DevUserAuthentication: ..._Dis 0, _Engin 1, _InterSV 2, _GeneralSV 3
constexpr int kSlotAccountTrack = 10;  // DevAccountTrack: _Dis 0, _Ena 1

std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PrinterAddDevice : public tn47test::FreshStoreTest {};

TEST_F(PrinterAddDevice, InitialisationStoresTheDevicesOptionsAuthenticationAndKey) {
  if (!snmpdtest::SnmpdInstalled()) GTEST_SKIP() << "snmpd is not installed";
  snmpdtest::Agent agent(kAddress, snmpdtest::DeviceOverrides(), snmpdtest::kPrivateTables,
                         snmpdtest::DevicePrivateTables());
  tn47test::NvxCertificates certs(kAddress, "127.0.0.80");
  ASSERT_TRUE(certs.ok());
  tn47test::NvxDevicePeer peer(kAddress, certs, "leaf", "{}");
  ASSERT_TRUE(peer.ok());
  const std::string phrase = "Phrase-Of-The-Device";  // 20 characters
  peer.SetFixture(R"({"configuration": {"port": )" + std::to_string(peer.apiPort()) + R"(, "secure": true},
    "capability": {"authType": "Server", "accountTrack": "AccountPassword", "anonymousLogin": true, "revision": 1},
    "encryption": {"keyKind": "UserDefined", "passPhrase": ")" +
                  phrase + R"("}})");
  tn47test::NvxSettingsFile settings(tmp() / "TRAXQELO.INI", peer.configPort(), certs.caFile());

  // The deliverables with the stand-in web-API library beside them (the build keeps it out of the driver
  // folder; see README).
  const fs::path drivers = tmp() / "drivers";
  fs::create_directories(drivers);
  for (const auto& e : fs::directory_iterator(tn47test::DriverDir()))
    if (e.is_regular_file()) fs::copy_file(e.path(), drivers / e.path().filename());
  fs::copy_file(tn47test::DriverDir().parent_path() / "outside" / "TRAXQELO.DLL", drivers / "TRAXQELO.DLL");

  std::string out;
  for (int i = 0; i < 50 && agent.log().find("NET-SNMP version") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // until the agent listens
  // The web-API library brings TLS libraries whose threads the leak checker cannot follow at the tool's exit
  // (see README: why TRAXQELO is kept out of the driver folder).
  const std::string oldAsan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  const int exit = tn47hosttest::RunTn47host(
      "printer add --name Device --address " + std::string(kAddress) + " --driver-dir '" + drivers.string() + "'", &out,
      tmp());
  ::setenv("ASAN_OPTIONS", oldAsan.c_str(), 1);
  ASSERT_EQ(exit, 0) << out;
  EXPECT_NE(out.find("initialised the printer through the UI plug-in"), std::string::npos) << out;
  EXPECT_EQ(out.find("never answered"), std::string::npos) << out;  // the device answered

  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(WSTR("Device"), &printer, nullptr));
  DevOption dev{};
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(printer, WSTR("DevOption"), &type, reinterpret_cast<LPBYTE>(&dev), sizeof(dev), &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  ClosePrinter(printer);
  EXPECT_EQ(needed, sizeof(DevOption));
  EXPECT_EQ(dev.Option[kSlotUserAuth], 3) << "DevUserAuthentic_GeneralSV";
  EXPECT_EQ(dev.Option[kSlotAccountTrack], 1) << "DevAccountTrack_Ena";
  EXPECT_EQ(dev.Option[kSlotHdd], 1) << "EnaOpHDD, as the device's storage table says";
  EXPECT_EQ(dev.nEncryptionKey, 1) << "a user-defined key";
  EXPECT_GT(dev.nEncPassPhraseLen, 0);
  EXPECT_EQ(peer.Count("GET /encryption 200"), 1) << peer.Log();

  // The phrase is stored encrypted: its clear text is nowhere in the store.
  PlatformStoreReset();
  for (const char* suffix : {"", "-wal"}) {
    const std::string bytes = FileBytes(store_path().string() + suffix);
    EXPECT_EQ(bytes.find(phrase), std::string::npos) << suffix;
  }
}

TEST_F(PrinterAddDevice, RefusesAnAddressOrPortThatIsNotOne) {
  std::string out;
  EXPECT_EQ(tn47hosttest::RunTn47host("printer add --address 'a b'", &out, tmp()), 2) << out;
  EXPECT_EQ(tn47hosttest::RunTn47host("printer add --usb 'USB/1'", &out, tmp()), 2) << out;
  EXPECT_EQ(tn47hosttest::RunTn47host("printer add --address 10.0.0.1 --usb USB001", &out, tmp()), 2) << out;
}

}  // namespace
