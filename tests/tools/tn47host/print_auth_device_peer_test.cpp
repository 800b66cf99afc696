// The print-start prompts through `tn47host print --script` against a device on a loopback address that answers
// SNMP (snmpd) and the web API (the device peer): a device that authenticates through a server verifies the login
// typed into the Authentication / Department dialog before the job goes, and a device that asks through the
// middle server gets the answers typed into its questions in the job.
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "device_description.h"
#include "device_peer_host_fixture.h"
#include "nvx_device_peer.h"
#include "printer_records.h"
#include "tn47host_runner.h"
#include "vdf_file.h"

namespace {

using tn47hosttest::PjlValue;

namespace fs = std::filesystem;

constexpr char kAddress[] = "127.0.0.94";

class PrintAuthDevice : public tn47hosttest::DevicePeerHostTest {
 protected:
  void SetUp() override {
    StartDevice(kAddress, "127.0.0.95");
    if (IsSkipped() || HasFatalFailure()) return;
    // The plug-ins' debug output goes with the tool's output, to be searched for secrets.
    ::setenv("TN47_DEBUG_STDERR", "1", 1);
    std::ofstream(tmp() / "in.ps") << "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n%%EndProlog\n"
                                      "%%Page: 1 1\n72 72 100 100 rectfill showpage\n%%Trailer\n%%EOF\n";
  }
  void TearDown() override {
    ::unsetenv("TN47_DEBUG_STDERR");
    DevicePeerHostTest::TearDown();
  }
  // The device's answers, then the printer added on its address (which reads the device's authentication).
  void AddPrinter(const std::string& capabilityAndMore) {
    peer_->SetFixture(R"({"configuration": {"port": )" + std::to_string(peer_->apiPort()) + R"(, "secure": true}, )" +
                      capabilityAndMore + "}");
    std::string out;
    ASSERT_EQ(Run("printer add --name Device --address " + std::string(kAddress), &out), 0) << out;
  }
  // The stored DevOption with the login asked at print time and verified before the job goes.
  void AskAndVerifyAtPrint(const char* authentication) {
    PlatformStoreReset();
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(WSTR("Device"), &printer, &admin));
    DevOption dev{};
    ASSERT_TRUE(ReadDevOptionData(printer, PRINTER_DATA_DEV_OPTION, &dev));
    // The printer's initialisation mapped the device's authentication kind.
    const std::u16string descPath = (drivers_ / "TRAXQELD.VDF").u16string();
    VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(descPath.c_str()));
    ASSERT_NE(file, nullptr);
    DeviceDescription* desc = BuildDeviceDescription(file);
    DevOption defaults{};
    DeviceOptionItem* list = BuildDeviceOptionList(file, desc, &defaults);
    EXPECT_TRUE(IsDeviceOptionSet(&dev, list, "DevUserAuthentication", authentication)) << authentication;
    FreeDeviceOptionList(list);
    FreeDeviceDescription(desc);
    CloseVdfFile(file);
    dev.bPopupAuthDialog = 1;
    dev.bVerifyBeforePrint = 1;
    ASSERT_TRUE(WriteDevOptionData(printer, PRINTER_DATA_DEV_OPTION, &dev));
    ClosePrinter(printer);
    PlatformStoreReset();
  }
  // Prints with the script answering the prompt; the exit code, the tool's output and the job (empty: none).
  int Print(const std::string& script, std::string* out, std::string* job) {
    std::ofstream(tmp() / "prompt.txt") << script;
    fs::remove(tmp() / "job.prn");
    const int code = Run("print in.ps -o job.prn --printer Device --script prompt.txt", out);
    std::ifstream f(tmp() / "job.prn", std::ios::binary);
    *job = std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return code;
  }
};

// The device verifies the login typed into the prompt: the job carries the user and the password only as hex;
// the clear password is in neither the job, the store, the peer's log nor the debug output. A wrong password is
// refused by the device and, not retried, cancels the job; Cancel in the prompt cancels it too.
TEST_F(PrintAuthDevice, AServerLoginTypedAtPrintStartIsVerifiedAndGoesIntoTheJob) {
  AddPrinter(R"("capability": {"authType": "Server", "accountTrack": "None", "anonymousLogin": true, "revision": 1},
      "users": {"alice": "pw-4711"})");
  AskAndVerifyAtPrint("DevUserAuthentic_GeneralSV");
  peer_->ClearLog();
  std::string out, job;
  ASSERT_EQ(Print("click 1872\ntype 1874 \"alice\"\ntype 2028 \"pw-4711\"\nok\n", &out, &job), 0) << out;
  EXPECT_EQ(peer_->Count("POST /session/login 200 user=alice"), 1) << peer_->Log();
  EXPECT_EQ(PjlValue(job, "AUTHUSER"), "alice") << out;
  const std::string authPass = PjlValue(job, "AUTHPASS");
  EXPECT_FALSE(authPass.empty());
  EXPECT_EQ(authPass.find_first_not_of("0123456789ABCDEF"), std::string::npos) << authPass;
  for (const std::string& where : {job, out, tn47test::ReadText(store_path()), peer_->Log()})
    EXPECT_EQ(where.find("pw-4711"), std::string::npos);

  // A password the device refuses: its message, No to asking again, and the job is cancelled at its start.
  peer_->ClearLog();
  EXPECT_EQ(Print("answer no\nclick 1872\ntype 1874 \"alice\"\ntype 2028 \"wrong-pw\"\nok\n", &out, &job), 4) << out;
  EXPECT_EQ(peer_->Count("POST /session/login 401 user=alice"), 1) << peer_->Log();
  EXPECT_TRUE(job.empty());
  EXPECT_EQ(out.find("wrong-pw"), std::string::npos);

  // Cancel in the prompt asks the device nothing and cancels the job.
  peer_->ClearLog();
  EXPECT_EQ(Print("cancel\n", &out, &job), 4) << out;
  EXPECT_TRUE(job.empty());
  EXPECT_EQ(peer_->Count("POST /session/login"), 0) << peer_->Log();
}

// A device that asks through the middle server: the questions typed into at print start are the job's answers.
TEST_F(PrintAuthDevice, MiddleServerAnswersTypedAtPrintStartGoIntoTheJob) {
  AddPrinter(R"("capability": {"authType": "MiddleServer", "revision": 3},
      "middleServer": {"identifier": "form-7", "closingText": "thanks", "items": [
        {"number": 1, "key": "project", "caption": "Project", "type": 1, "inputState": 3, "inputMode": 1,
         "charClass": 0, "minLength": 1, "default": ""},
        {"number": 2, "key": "sheets", "caption": "Sheets", "type": 2, "inputState": 3, "inputMode": 1,
         "minimum": 1, "maximum": 99, "default": 0}]})");
  AskAndVerifyAtPrint("DevUserAuthentic_InterSV");
  peer_->ClearLog();
  std::string out, job;
  // The prompt opens on "Public user" (a login through the middle server is asked afresh): the user clears it.
  ASSERT_EQ(Print("click 999\ntype 1500 \"PX-42\"\ntype 2000 \"7\"\nok\n", &out, &job), 0) << out << peer_->Log();
  EXPECT_EQ(peer_->Count("POST /session/login 200 answers=2"), 1) << peer_->Log();
  EXPECT_EQ(PjlValue(job, "INTERIMCOUNT"), "2") << job;
  EXPECT_EQ(PjlValue(job, "INTERIMITEM1"), "project");
  EXPECT_EQ(PjlValue(job, "INTERIMVALUE1"), "PX-42");
  EXPECT_EQ(PjlValue(job, "INTERIMITEM2"), "sheets");
  EXPECT_EQ(PjlValue(job, "INTERIMVALUE2"), "7");
  EXPECT_EQ(PjlValue(job, "INTERIMSCREEN"), "thanks") << "the answers record's closing text names the screen";
}

}  // namespace
