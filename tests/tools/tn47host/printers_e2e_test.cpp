// tn47host printer list | remove, and what printer add says about a name in use and a device that never answered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_support.h"
#include "tn47host_runner.h"

namespace {

class TnHostPrinters : public tn47hosttest::ToolSessionTest {};

TEST_F(TnHostPrinters, ListsAddsAndRemovesPrintersAndSaysWhereTheStoreIs) {
  const std::string store = (tmp() / "system.db").string();
  std::string out;
  ASSERT_EQ(Run("printer list", &out), 0) << out;
  EXPECT_EQ(out, "no printers in the store " + store + " (add one with: tn47host printer add)\n");

  out.clear();
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  out.clear();
  // A name in use is named, with where the store is and what to do.
  EXPECT_EQ(Run("printer add", &out), 1) << out;
  EXPECT_NE(out.find("tn47host printer add: the printer \"TN47-2\" exists already in the store " + store +
                     " (tn47host printer list lists them"),
            std::string::npos)
      << out;
  // Nothing answers SNMP on this loopback address: the printer is added, and the silence is said.
  out.clear();
  ASSERT_EQ(Run("printer add --name Office --address 127.0.0.93", &out), 0) << out;
  EXPECT_NE(out.find("warning: the device at 127.0.0.93 never answered ("), std::string::npos) << out;
  EXPECT_NE(out.find("tn47host device query --address 127.0.0.93"), std::string::npos) << out;

  out.clear();
  ASSERT_EQ(Run("printer list", &out), 0) << out;
  EXPECT_EQ(out,
            "NAME    MODEL      PORT           ADDRESS\n"
            "Office  TN47-2 PS  IP_127.0.0.93  127.0.0.93\n"
            "TN47-2  TN47-2 PS  LPT1:          -\n"
            "store: " +
                store + "\n");

  // --verbose says which store and driver folder a command uses.
  out.clear();
  ASSERT_EQ(Run("options --verbose --printer Nowhere", &out), 1) << out;
  EXPECT_NE(out.find("tn47host options: store " + store + " (TN47_SYSTEM_DB); driver folder " +
                     tn47test::DriverDir().string()),
            std::string::npos)
      << out;
  // A printer the store lacks is said with where the store is and how to add one.
  EXPECT_NE(out.find("tn47host options: no printer \"Nowhere\" in the store " + store +
                     " (add one with: tn47host printer add; tn47host printer list lists them)"),
            std::string::npos)
      << out;

  out.clear();
  ASSERT_EQ(Run("printer remove Office", &out), 0) << out;
  EXPECT_NE(out.find("removed printer \"Office\""), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(Run("printer remove Office", &out), 2) << out;
  EXPECT_NE(out.find("no printer \"Office\" in the store " + store + " (tn47host printer list lists them)"),
            std::string::npos)
      << out;
  out.clear();
  ASSERT_EQ(Run("printer list", &out), 0) << out;
  EXPECT_EQ(out.find("Office"), std::string::npos) << out;
  EXPECT_NE(out.find("TN47-2  TN47-2 PS  LPT1:"), std::string::npos) << out;
  // The printer that stays still prints.
  std::string job;
  EXPECT_TRUE(PrintOnePage(&job));
}

// An error says its cause in words, with the path it concerns, under the prefix of its command; never a bare
// Windows error number.
TEST_F(TnHostPrinters, ErrorsSayTheirCauseInWords) {
  const std::string store = (tmp() / "system.db").string();
  const std::string noPrinter =
      "no printer \"Nowhere\" in the store " + store + " (add one with: tn47host printer add; tn47host printer list";
  struct Case {
    const char* args;
    std::string message;
  } cases[] = {
      {"print in.ps -o job.prn --printer Nowhere", "tn47host print: " + noPrinter},
      {"options --printer Nowhere", "tn47host options: " + noPrinter},
      {"page --printer Nowhere", "tn47host page: " + noPrinter},
      {"preset list --printer Nowhere", "tn47host preset: " + noPrinter},
      {"capabilities --printer Nowhere", "tn47host capabilities: " + noPrinter},
      {"settings show --printer Nowhere", "tn47host settings show: " + noPrinter},
      {"watermark list --printer Nowhere", noPrinter},
      {"form list --printer Nowhere", noPrinter},
      {"ui document --printer Nowhere", "tn47host ui: " + noPrinter},
  };
  std::ofstream(tmp() / "in.ps") << "%!PS\n%%Page: 1 1\nshowpage\n";
  for (const Case& c : cases) {
    std::string out;
    EXPECT_NE(Run(c.args, &out), 0) << c.args;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
    EXPECT_EQ(out.find("(error "), std::string::npos) << c.args << "\n" << out;
  }
}

}  // namespace
