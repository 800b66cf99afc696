// Start-up settings of the device-dependent library read from its description file.
#include <gtest/gtest.h>

#include <filesystem>

#include "ddproc_startup.h"
#include "test_support.h"
#include "vdf_writer.h"

namespace {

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
    d.Values("FeatureSetting", {{"Staple", "Enable"}});
    if (c.section) d.Values("DeviceQuery", c.entries);
    auto path = dir.path() / "TRAXQELD.VDF";
    d.WriteFile(path.string());
    VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(path.u16string().c_str()));
    ASSERT_NE(file, nullptr) << c.name;
    char out[32];
    std::memset(out, 'x', sizeof(out));
    ReadSnmpCommunity(file, out);
    EXPECT_STREQ(out, c.community) << c.name;
    CloseVdfFile(file);
  }
  char out[32];
  ReadSnmpCommunity(nullptr, out);
  EXPECT_STREQ(out, "tarvek");
}

}  // namespace
