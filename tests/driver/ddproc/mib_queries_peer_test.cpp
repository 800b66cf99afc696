// The device queries against Debian's snmpd: a private agent on 127.0.0.72:161 with the sample
// device's values answers the option, supply, overlay and profile queries; a wrong community or a
// stopped agent makes the access test fail.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "mib_queries.h"
#include "snmp_api.h"
#include "snmpd_agent.h"
#include "test_support.h"

namespace {

constexpr char kHost[] = "127.0.0.72";

class MibPeer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!snmpdtest::SnmpdInstalled()) return;
    BindSnmpApi();
    agent_ = new snmpdtest::Agent(kHost, snmpdtest::DeviceOverrides(), snmpdtest::kPrivateTables,
                                  snmpdtest::DevicePrivateTables());
    // Ready when it answers: a probe resends within its two seconds, so an agent that comes up meanwhile is met.
    for (int i = 0; i < 100 && !QueryAccessByMib(kHost, "tarvek"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  static void TearDownTestSuite() {
    delete agent_;
    agent_ = nullptr;
    UnbindSnmpApi();
  }
  void SetUp() override {
    if (!snmpdtest::SnmpdInstalled()) GTEST_SKIP() << "snmpd is not installed";
    ASSERT_TRUE(agent_ && agent_->running());
    ASSERT_TRUE(QueryAccessByMib(kHost, "tarvek")) << agent_->log();
  }
  static snmpdtest::Agent* agent_;
};
snmpdtest::Agent* MibPeer::agent_ = nullptr;

TEST_F(MibPeer, InstalledOptions) {
  const std::pair<const char*, const char*> expected[] = {
      {"OpMachine", "OpMachine1"},
      {"OpMemory", "512MB"},
      {"OpMemoryCard1", "EnaOpMemoryCard1COK"},
      {"OpHDD", "EnaOpHDD"},
      {"OpInTray2", "EnaOpInTray2"},
      {"OpInTray3", "EnaOpInTray3"},
      {"OpInTray4", "DisOpInTray4"},
      {"OpInTray5", "DisOpInTray5"},
      {"OpDuplex", "EnaOpDuplex"},
      {"opoutTRAY1", "EnaOpOutTray1"},  // option keywords match without regard to case
      {"OpOutTray2", "DisOpOutTray2"},
      {"OpFAXUnit", ""},  // not an option the device is asked about
  };
  std::vector<OptionRequestRow> rows(std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    std::strcpy(rows[i].szOption, expected[i].first);
    std::strcpy(rows[i].szValue, "stale");
  }
  ASSERT_TRUE(QueryOptionsByMib(kHost, "tarvek", static_cast<int32_t>(rows.size()), rows.data()));
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_STREQ(rows[i].szValue, expected[i].second) << expected[i].first;
}

TEST_F(MibPeer, Supplies) {
  struct Case {
    const char* name;
    int32_t kind, value, colour;
  } cases[] = {
      {"Consumable1", 0, 0, 0},
      {"Consumable2", 1, 25, static_cast<int32_t>(RGB(0, 255, 255))},   // 50 of 200
      {"Consumable3", 1, 100, static_cast<int32_t>(RGB(255, 0, 255))},  // maximum -2, level 5
      {"Consumable4", 0, 0, 0},                                         // level -3 with a maximum of 100
      {"Consumable5", 1, 25, 0},
      {"Consumable6", 3, 0, 0},
      {"Consumable11", 2, 4, 0},  // waste container: level 0 is full
  };
  std::vector<MrkSupRow> rows(std::size(cases));
  for (size_t i = 0; i < rows.size(); ++i) std::strcpy(rows[i].szName, cases[i].name);
  ASSERT_TRUE(QuerySuppliesByMib(kHost, "tarvek", static_cast<int32_t>(rows.size()), rows.data()));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].nKind, cases[i].kind) << cases[i].name;
    EXPECT_EQ(rows[i].nValue, cases[i].value) << cases[i].name;
    EXPECT_EQ(rows[i].crBar, cases[i].colour) << cases[i].name;
  }
  MrkSupRow unknown[2] = {};
  std::strcpy(unknown[0].szName, "Consumable2");
  std::strcpy(unknown[1].szName, "Consumable99");
  EXPECT_FALSE(QuerySuppliesByMib(kHost, "tarvek", 2, unknown));
  EXPECT_EQ(unknown[0].nValue, 25);  // rows before the unknown name stay filled
}

TEST_F(MibPeer, OverlayForms) {
  OverlayInfo* hdd = QueryOverlayFormsByMib(kHost, "tarvek", 0);
  ASSERT_NE(hdd, nullptr);
  ASSERT_EQ(hdd->nCount, 3u);
  EXPECT_STREQ(hdd->pRows[0].szDisplayName, "Company Letterhead");
  EXPECT_STREQ(hdd->pRows[0].szFormName, "Letterhead");
  EXPECT_STREQ(hdd->pRows[0].szLocation, "OvlForm_HDD");
  EXPECT_STREQ(hdd->pRows[1].szFormName, "Logo");
  EXPECT_STREQ(hdd->pRows[1].szLocation, "OvlForm_MemoryCard1");
  EXPECT_STREQ(hdd->pRows[2].szFormName, "Memo");  // no slash: the whole text
  EXPECT_STREQ(hdd->pRows[2].szLocation, "OvlForm_HDD");
  MIB_FreeOverlayInfo(hdd);

  OverlayInfo* other = QueryOverlayFormsByMib(kHost, "tarvek", 1);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->nCount, 1u);
  EXPECT_STREQ(other->pRows[0].szDisplayName, "Invoice form");
  MIB_FreeOverlayInfo(other);

  SetLastError(0xdeadbeef);
  EXPECT_EQ(QueryOverlayFormsByMib(kHost, "tarvek", 2), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(MibPeer, ColourProfiles) {
  struct Case {
    bool deviceLink;
    std::vector<std::string> lists[3];
  } cases[] = {
      {true, {{"sRGB Profile", "Device Link"}, {"Press CMYK", "Device Link"}, {"Press CMYK"}}},
      {false, {{"sRGB Profile"}, {"Press CMYK"}, {"Press CMYK"}}},
  };
  for (const auto& c : cases) {
    ProfileInfo* info = QueryColorProfilesByMib(kHost, "tarvek", c.deviceLink);
    ASSERT_NE(info, nullptr);
    for (int k = 0; k < 3; ++k) {
      std::vector<std::string> names;
      for (uint32_t i = 0; i < info->lists[k].nCount; ++i) names.push_back(info->lists[k].pRows[i].szProfileName);
      EXPECT_EQ(names, c.lists[k]) << "list " << k << " device link " << c.deviceLink;
    }
    EXPECT_STREQ(info->lists[0].pRows[0].szDownloadName, "srgb.icc");
    EXPECT_STREQ(info->lists[0].pRows[0].szLocation, "internalROM");
    EXPECT_EQ(info->lists[0].pRows[0].nColorSpace, 6);
    EXPECT_STREQ(info->lists[1].pRows[0].szLocation, "internalHD");
    EXPECT_EQ(info->lists[1].pRows[0].nColorSpace, 10);
    MIB_FreeProfileInfo(info);
  }
}

// The agent drops requests of another community: both sends wait out their time-out (how long past them the call
// returns depends on the machine's load; the sends per try are counted by the manager's own tests).
TEST_F(MibPeer, WrongCommunityFailsAfterBothTimeOuts) {
  auto t0 = std::chrono::steady_clock::now();
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(QueryAccessByMib(kHost, "public"));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(GetLastError(), 4102u);
  EXPECT_GE(ms, 1900);  // two sends of 1000 ms each
}

TEST_F(MibPeer, ExportsOfTheLibrary) {
  HMODULE lib = LoadLibraryW(
      reinterpret_cast<LPCWSTR>(std::u16string((tn47test::DriverDir() / "TRAXQELD.DLL").u16string()).c_str()));
  ASSERT_NE(lib, nullptr);
  using Mib2 = BOOL(WINAPI*)(int32_t, int32_t, LPCSTR, BOOL*, int32_t, OptionRequestRow*, int32_t, InputTrayStatusRow*);
  auto mib2 = reinterpret_cast<Mib2>(reinterpret_cast<void*>(GetProcAddress(lib, "DDProc_GetPrinterInfo_MIB2")));
  ASSERT_NE(mib2, nullptr);
  OptionRequestRow options[2] = {};
  std::strcpy(options[0].szOption, "OpHDD");
  std::strcpy(options[1].szOption, "OpMemory");
  InputTrayStatusRow trays[1];
  std::memset(trays, 'x', sizeof(trays));
  std::strcpy(trays[0].szTray, "InTray2");
  BOOL modelOk = FALSE;
  EXPECT_TRUE(mib2(0, 0, kHost, &modelOk, 2, options, 1, trays));
  EXPECT_TRUE(modelOk);
  EXPECT_STREQ(options[0].szValue, "EnaOpHDD");
  EXPECT_STREQ(options[1].szValue, "512MB");
  EXPECT_STREQ(trays[0].szTray, "InTray2");
  EXPECT_EQ(trays[0].szPaperSize[0], '\0');
  EXPECT_EQ(trays[0].bValid, 0);
  // Stays loaded: the common library's description lists live as long as the process.
}

// Last: stops the agent. The access test fails with "no answer", and the model check is decided without the
// device.
TEST_F(MibPeer, ZStoppedAgentFailsTheAccessTest) {
  agent_->Stop();
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(QueryAccessByMib(kHost, "tarvek"));
  EXPECT_EQ(GetLastError(), 4102u);
  EXPECT_TRUE(MIB_IsModelOK(kHost));  // decided without the device
}

}  // namespace
