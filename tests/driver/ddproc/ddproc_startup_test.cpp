// Start-up settings of the device-dependent library read from its description file.
#include "ddproc_startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"
#include "vdf_writer.h"

namespace {

// Writes a small description file for each case, opens it with OpenVdfFile and checks what the
// start-up readers take from its DeviceQuery section. The community is read into a caller's buffer
// and the query time limit is returned in milliseconds. Both readers fall back to a built-in
// default when the entry is missing or unusable, and also when the file pointer is null.
TEST(DeviceLibraryStartup, SnmpCommunityIsAModelSetting) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    bool section;
    const char* community;
  } cases[] = {
      {"no section", {}, false, "tarvek"},
      {"the model's own", {{"SNMPCommunity", "site-ro"}}, true, "site-ro"},
      {"key without regard to case", {{"snmpcommunity", "other"}}, true, "other"},
      {"an empty value keeps the default", {{"SNMPCommunity", ""}}, true, "tarvek"},
      {"other keys only", {{"Retries", "3"}}, true, "tarvek"},
  };
  tn47test::TempDir dir;
  for (const auto& c : cases) {
    vdf::Document d;
    // This section is written in every case, so the "no section" case lacks only DeviceQuery and
    // is still a description with content.
    d.Values("FeatureSetting", {{"Staple", "Enable"}});
    if (c.section) d.Values("DeviceQuery", c.entries);
    auto path = dir.path() / "TRAXQELD.VDF";
    d.WriteFile(path.string());
    VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(path.u16string().c_str()));
    ASSERT_NE(file, nullptr) << c.name;
    char out[32];
    // With no zero byte in the buffer beforehand, the comparison holds only if the reader writes
    // the text and its terminator, in the default cases too.
    std::memset(out, 'x', sizeof(out));
    ReadSnmpCommunity(file, out);
    EXPECT_STREQ(out, c.community) << c.name;
    // Each case writes to the same path again, so the file is closed before the next round.
    CloseVdfFile(file);
  }
  char out[32];
  ReadSnmpCommunity(nullptr, out);
  EXPECT_STREQ(out, "tarvek");
}

// Accepted values are multiplied by 1000, so 25 gives 25000. Zero, 3601, digits followed by a
// letter and a number too large for 64 bits all give the default of 10000 and are not clamped or
// cut.
TEST(DeviceLibraryStartup, QueryTimeLimitIsAModelSettingInSeconds) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    DWORD ms;
  } cases[] = {
      {"not named", {{"SNMPCommunity", "x"}}, 10000},
      {"the model's own", {{"SNMPQueryTimeLimit", "25"}}, 25000},
      {"one second", {{"snmpquerytimelimit", "1"}}, 1000},
      {"zero keeps the default", {{"SNMPQueryTimeLimit", "0"}}, 10000},
      {"past an hour keeps the default", {{"SNMPQueryTimeLimit", "3601"}}, 10000},
      {"not a number", {{"SNMPQueryTimeLimit", "5s"}}, 10000},
      {"huge", {{"SNMPQueryTimeLimit", "99999999999999999999"}}, 10000},
  };
  tn47test::TempDir dir;
  for (const auto& c : cases) {
    vdf::Document d;
    d.Values("FeatureSetting", {{"Staple", "Enable"}});
    d.Values("DeviceQuery", c.entries);
    auto path = dir.path() / "TRAXQELD.VDF";
    d.WriteFile(path.string());
    VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(path.u16string().c_str()));
    ASSERT_NE(file, nullptr) << c.name;
    EXPECT_EQ(ReadSnmpQueryTimeLimitMs(file), c.ms) << c.name;
    CloseVdfFile(file);
  }
  EXPECT_EQ(ReadSnmpQueryTimeLimitMs(nullptr), 10000u);
}

}  // namespace
