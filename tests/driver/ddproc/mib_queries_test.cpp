// The device queries against a scripted responder on 127.0.0.76:161: what a well-behaved agent does
// not send (silence in the middle of a rule list, malformed answers during a walk, device values far
// outside their ranges) and the argument checks.
// clang-format off
// The responder's POSIX socket headers must come before the platform's.
#include "snmp_responder.h"
// clang-format on

#include "mib_queries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>

#include "snmp_api.h"

namespace {

using namespace snmptest;
constexpr char kHost[] = "127.0.0.76";

class MibQueries : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(BindSnmpApi()); }
  void TearDown() override {
    SetMibQueryTimeLimitMs(0);
    UnbindSnmpApi();
  }
};

TEST_F(MibQueries, ArgumentsAndAnUnboundTable) {
  OptionRequestRow row{"OpHDD", ""};
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(QueryOptionsByMib(nullptr, "tarvek", 1, &row));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(QueryOptionsByMib(kHost, "tarvek", -1, &row));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(QueryAccessByMib("", "tarvek"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(MIB_IsModelOK(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  UnbindSnmpApi();
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(QueryOptionsByMib(kHost, "tarvek", 1, &row));
  EXPECT_EQ(QueryColorProfilesByMib(kHost, "tarvek", true), nullptr);
  EXPECT_FALSE(MIB_IsModelOK(kHost));
  EXPECT_EQ(GetLastError(), 0xdeadbeefu);  // quiet: the last error is not touched
}

TEST_F(MibQueries, StaticTables) {
  int32_t n = 0;
  const MibOptionEntry* t = MibOptionTable(&n);
  EXPECT_EQ(n, 13);
  EXPECT_EQ(MIB_OptionReqInfo()->nCount, 13);
  EXPECT_EQ(MIB_OptionReqInfo()->pRows, t);
  EXPECT_EQ(MIB_ModelCheckInfo()->nCount, 0);
  EXPECT_STREQ(MIB_MrkSupReqInfo(), ".1.3.6.1.2.1.43.11.1.1.8");
  EXPECT_STREQ(MIB_CMProfReqInfo(), ".1.3.6.1.4.1.99871.1.1.1.1.6.13.1.1.3.1");
  const MrkSupItem* s = GET_MrkSupItemList();
  EXPECT_STREQ(s[10].szName, "Consumable11");
  EXPECT_EQ(s[10].bInverted, 1);
  EXPECT_EQ(s[12].nKind, 999);
}

// A request that times out ends its option without a value; the next option is still asked.
TEST_F(MibQueries, SilenceDuringOneOptionLeavesItEmpty) {
  std::map<std::string, Bytes> values = {{"1.3.6.1.2.1.25.2.3.1.2.2", Oid("1.3.6.1.2.1.25.2.1.4")}};
  Responder agent(kHost, [agent = TableAgent(values)](const Request& r) {
    if (r.oid == "1.3.6.1.2.1.25.2.3.1.5.1") return std::vector<Bytes>{};  // hrStorageSize.1: silence
    return agent(r);
  });
  ASSERT_TRUE(agent.ok());
  OptionRequestRow rows[2] = {{"OpMemory", "stale"}, {"OpHDD", "stale"}};
  ASSERT_TRUE(QueryOptionsByMib(kHost, "tarvek", 2, rows));
  EXPECT_STREQ(rows[0].szValue, "");
  EXPECT_STREQ(rows[1].szValue, "EnaOpHDD");
  EXPECT_EQ(agent.requests().size(), 4u + 1u);  // four sends of the silent object, one for OpHDD
}

// A device that stops answering: each query ends at its time limit, whatever its sessions' time-outs and
// retries would add up to, and fails with "no answer". The sends show it: the limit (1.2 s) is shorter than one
// session time-out, so each query sends once (twice when the first wait ends within its last millisecond);
// 13 options of 4 sends of 2 s each would be 52 sends.
TEST_F(MibQueries, ASilentDeviceEndsEachQueryAtItsTimeLimit) {
  Responder agent(kHost, [](const Request&) { return std::vector<Bytes>{}; });
  ASSERT_TRUE(agent.ok());
  SetMibQueryTimeLimitMs(1200);
  int32_t count = 0;
  const MibOptionEntry* table = MibOptionTable(&count);
  std::vector<OptionRequestRow> rows(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) std::strcpy(rows[i].szOption, table[i].szOption);
  auto elapsedMs = [](auto t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  };
  auto t0 = std::chrono::steady_clock::now();
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(QueryOptionsByMib(kHost, "tarvek", count, rows.data()));
  EXPECT_EQ(GetLastError(), kSnmpErrorNoAnswer);
  EXPECT_GE(elapsedMs(t0), 1100);
  const size_t optionSends = agent.requests().size();
  EXPECT_GE(optionSends, 1u);
  EXPECT_LE(optionSends, 2u);
  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(QueryOverlayFormsByMib(kHost, "tarvek", 0), nullptr);
  EXPECT_EQ(GetLastError(), kSnmpErrorNoAnswer);
  EXPECT_GE(elapsedMs(t0), 1100);
  EXPECT_GE(agent.requests().size() - optionSends, 1u);
  EXPECT_LE(agent.requests().size() - optionSends, 2u);
  SetMibQueryTimeLimitMs(0);
  EXPECT_EQ(MibQueryTimeLimitMs(), kMibDefaultQueryTimeLimitMs);
}

// A device whose overlay form and colour profile tables never end (every row answers, quickly) is not taken
// for a silent one, nor its rows so far for its table: each walk fails with kMibErrorTableWithoutEnd when the
// query's time runs out after the device answered.
TEST_F(MibQueries, ATableWithoutEndFailsAsSuch) {
  const std::string overlay = "1.3.6.1.4.1.99871.1.1.1.1.6.12.1.1.", profile = "1.3.6.1.4.1.99871.1.1.1.1.6.13.1.1.";
  Responder agent(
      kHost,
      [&](const Request& r) {
        Bytes value = Text("Row");
        if (r.oid.rfind(overlay + "3.1.", 0) == 0) value = Text("HD/Form");
        if (r.oid.rfind(overlay + "2.1.", 0) == 0) value = Int(1);
        if (r.oid.rfind(profile, 0) == 0 && r.oid.compare(profile.size(), 1, "4") != 0 &&
            r.oid.compare(profile.size(), 1, "3") != 0)
          value = Int(3);
        return std::vector<Bytes>{Answer("tarvek", r.id, 0, 0, r.oid, value)};
      },
      false);
  ASSERT_TRUE(agent.ok());
  SetMibQueryTimeLimitMs(1200);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(QueryOverlayFormsByMib(kHost, "tarvek", 0), nullptr);
  EXPECT_EQ(GetLastError(), kMibErrorTableWithoutEnd);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(QueryColorProfilesByMib(kHost, "tarvek", true), nullptr);
  EXPECT_EQ(GetLastError(), kMibErrorTableWithoutEnd);
}

TEST_F(MibQueries, AMalformedAnswerAbandonsAWalk) {
  const std::string col3 = "1.3.6.1.4.1.99871.1.1.1.1.6.12.1.1.3.1.";
  std::map<std::string, Bytes> values = {{col3 + "1", Text("HD/A")},
                                         {"1.3.6.1.4.1.99871.1.1.1.1.6.12.1.1.2.1.1", Int(1)},
                                         {"1.3.6.1.4.1.99871.1.1.1.1.6.12.1.1.4.1.1", Text("Form A")}};
  Responder agent(kHost, [agent = TableAgent(values)](const Request& r) {
    if (r.oid == "1.3.6.1.4.1.99871.1.1.1.1.6.12.1.1.3.1.2")
      return std::vector<Bytes>{Answer("tarvek", r.id, 0, 0, r.oid, Bytes{0x99, 0x01, 0x00})};
    return agent(r);
  });
  ASSERT_TRUE(agent.ok());
  EXPECT_EQ(QueryOverlayFormsByMib(kHost, "tarvek", 0), nullptr);
}

// Device values outside their ranges never size or index a row; long texts are cut to their fields.
TEST_F(MibQueries, DeviceValuesOutsideTheirRanges) {
  const std::string p = "1.3.6.1.4.1.99871.1.1.1.1.6.13.1.1.";
  auto profile = [&](std::map<std::string, Bytes>& v, int i, int32_t where, const std::string& name, int32_t cls,
                     int32_t space) {
    std::string idx = ".1." + std::to_string(i);
    v[p + "2" + idx] = Int(where);
    v[p + "3" + idx] = Text(name);
    v[p + "4" + idx] = Text("dl" + std::to_string(i));
    v[p + "5" + idx] = Int(cls);
    v[p + "6" + idx] = Int(space);
  };
  std::map<std::string, Bytes> values;
  profile(values, 1, INT_MIN, "A", 1, 6);
  profile(values, 2, 0, "B", 1, 6);
  profile(values, 3, 6, "C", 1, 6);
  profile(values, 4, 1, "D", INT_MAX, 6);
  profile(values, 5, 1, "E", -1, 6);
  profile(values, 6, 1, "F", 3, -10);
  profile(values, 7, 5, std::string(300, 'L'), 2, 10);
  values["1.3.6.1.2.1.43.11.1.1.8.1.1"] = Int(1);
  values["1.3.6.1.2.1.43.11.1.1.9.1.1"] = Int(INT_MAX);
  values["1.3.6.1.2.1.43.11.1.1.8.1.2"] = Int(0);
  values["1.3.6.1.2.1.43.11.1.1.9.1.2"] = Int(5);
  values["1.3.6.1.2.1.43.11.1.1.8.1.8"] = Int(5);
  values["1.3.6.1.2.1.43.11.1.1.9.1.8"] = Int(-7);
  Responder agent(kHost, TableAgent(values));
  ASSERT_TRUE(agent.ok());

  ProfileInfo* info = QueryColorProfilesByMib(kHost, "tarvek", true);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->lists[0].nCount, 1u);
  EXPECT_EQ(std::string(info->lists[0].pRows[0].szProfileName), std::string(127, 'L'));
  EXPECT_STREQ(info->lists[0].pRows[0].szLocation, "Prof_MemoryCard1");
  EXPECT_EQ(info->lists[1].nCount, 0u);
  EXPECT_EQ(info->lists[2].nCount, 0u);
  MIB_FreeProfileInfo(info);

  MrkSupRow rows[3] = {};
  std::strcpy(rows[0].szName, "Consumable2");
  std::strcpy(rows[1].szName, "consumable3");
  std::strcpy(rows[2].szName, "Consumable11");
  ASSERT_TRUE(QuerySuppliesByMib(kHost, "tarvek", 3, rows));
  EXPECT_EQ(rows[0].nKind, 0);  // a percentage beyond 100 is no value
  EXPECT_EQ(rows[0].nValue, 0);
  EXPECT_EQ(rows[1].nKind, 1);  // no maximum (0) and some level: full bar
  EXPECT_EQ(rows[1].nValue, 100);
  EXPECT_EQ(rows[2].nKind, 2);  // an unknown negative level: state unknown
  EXPECT_EQ(rows[2].nValue, 0);
}

}  // namespace
