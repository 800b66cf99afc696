// tn47host device webapi against a device peer: what a user sees of a device, and a failure's detail.
#include <gtest/gtest.h>

#include <string>

#include "nvx_device_peer.h"
#include "tn47host_runner.h"

namespace {

// Runs the device webapi command against a device peer on a loopback address and judges it by exit
// code and printed text alone. The first test gives the peer a certificate pair and a JSON
// fixture, lets the tool read them through the settings file and the library folder, then breaks
// one input at a time to see how it fails. The second needs no peer, because the tool must refuse
// the folder name before it contacts a device.
TEST(DeviceWebApiTool, ShowsConfigurationAuthenticationAndQuestionsOrTheDetailOfAFailure) {
  tn47test::TempDir tmp;
  tn47test::NvxCertificates certs("127.0.0.89", "127.0.0.90");
  ASSERT_TRUE(certs.ok());
  tn47test::NvxDevicePeer peer("127.0.0.89", certs, "leaf", "{}");
  ASSERT_TRUE(peer.ok());
  // Set only once the peer is up, because the configuration it serves has to name the peer's own
  // API port. The questions cover two kinds of answer: type 2 with inputState 3 is shown as
  // "number, required", type 1 with inputState 1 as "text, optional".
  peer.SetFixture(R"({"configuration": {"port": )" + std::to_string(peer.apiPort()) + R"(, "secure": true},
    "capability": {"authType": "MiddleServer", "servers": [{"number": 2, "name": "Directory"}],
                   "accountTrack": "None", "anonymousLogin": true, "revision": 4},
    "middleServer": {"identifier": "form-9", "closingText": "Thank you",
                     "items": [{"number": 1, "key": "project", "caption": "Project code", "type": 2, "inputState": 3},
                               {"number": 2, "key": "note", "caption": "Note", "type": 1, "inputState": 1}]}})");
  // The settings name a configuration port nobody listens on; --config-port puts the peer's in its place.
  tn47test::NvxSettingsFile settings(tmp.path() / "TRAXQELO.INI", 1, certs.caFile());

  const std::string webapi = " --webapi-dir '" + (tn47test::DriverDir().parent_path() / "outside").string() + "'";
  std::string out;
  ASSERT_EQ(tn47hosttest::RunTn47host(
                "device webapi --address 127.0.0.89" + webapi + " --config-port " + std::to_string(peer.configPort()),
                &out, tmp.path()),
            0)
      << out;
  for (const char* line : {"Configuration: port ", "secure yes", "Authentication: MiddleServer (4)", "  2 Directory",
                           "Middle-server revision: 4", "Middle-server questions: 2 (identifier form-9)",
                           "  1 project: number, required, \"Project code\"", "  2 note: text, optional, \"Note\"",
                           "Closing text: Thank you"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  // Showing a device reads its configuration exactly once and opens no session on it.
  EXPECT_EQ(peer.Count("GET /configuration"), 1);
  EXPECT_EQ(peer.Count("POST /session/login"), 0) << "no login";

  out.clear();
  // Without --config-port the port 1 of the settings file applies, so the connection is refused
  // and the exit code is 1; the missing address below is a usage error, code 2.
  EXPECT_EQ(tn47hosttest::RunTn47host("device webapi --address 127.0.0.89" + webapi, &out, tmp.path()), 1);
  EXPECT_NE(out.find("ConnectionRefused"), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(tn47hosttest::RunTn47host("device webapi", &out, tmp.path()), 2);
}

// A driver or library folder whose name is not UTF-8 is refused with a message (its conversion once ended the tool
// with an uncaught exception).
TEST(DeviceWebApiTool, RefusesAFolderNameThatIsNotUtf8) {
  tn47test::TempDir tmp;
  // The byte 0xFF occurs in no UTF-8 text. The folder is not created, so the message has to come
  // from the name itself.
  const std::string bad = (tmp.path() / "name-\xff").string();
  const std::string driver = tn47test::DriverDir().string();
  // The second case pairs a good driver folder with the bad library folder, so that the check of
  // --webapi-dir is reached too.
  const struct Case {
    std::string args;
    std::string message;
  } cases[] = {
      {" --driver-dir '" + bad + "'", "the folder name is not UTF-8: " + bad},
      {" --driver-dir '" + driver + "' --webapi-dir '" + bad + "'", "the folder name is not UTF-8: " + bad},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(tn47hosttest::RunTn47host("device webapi --address 127.0.0.89" + c.args, &out, tmp.path()), 1)
        << c.args << "\n"
        << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
  }
}

}  // namespace
