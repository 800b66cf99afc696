// The own manager's wire encoding, OID texts and the table binding.
// clang-format off
// The responder's POSIX socket headers must come before the platform's.
#include "snmp_responder.h"
// clang-format on

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "snmp_api.h"
#include "test_support.h"
#include "threads_at_once.h"

namespace {

using snmptest::Bytes;

// Checks the manager's outgoing side without a network, then how its function table is bound. The
// encoding tests compare integers, lengths, names and whole messages with bytes written out by
// hand, and the text tests cover the parser that produces those names. The binding tests share one
// process-wide table, so their fixture unbinds it after each test; they place a fixture library in
// the system directory, switch modules or exports off, bind, and look at which manager the table
// holds.
Bytes IntegerTlv(int32_t v) {
  // An empty sequence serves as the container to append to. An integer takes at most 6 bytes, so
  // the sequence header stays at two bytes and can be cut off below.
  Bytes holder = BuildBerTlv(ASN_SEQUENCE, nullptr, 0);
  AppendBerInteger(&holder, v);
  return Bytes(holder.begin() + 2, holder.end());
}

// The top bit of the first byte is the sign. 128 therefore needs a leading 00, since 80 alone
// means -128, while -129 needs FF 7F because 7F alone would be positive.
TEST(SnmpEncoding, IntegersUseTheFewestBytes) {
  struct Case {
    int32_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0x02, 0x01, 0x00}},
      {127, {0x02, 0x01, 0x7F}},
      {128, {0x02, 0x02, 0x00, 0x80}},
      {257, {0x02, 0x02, 0x01, 0x01}},
      {32768, {0x02, 0x03, 0x00, 0x80, 0x00}},
      {-1, {0x02, 0x01, 0xFF}},
      {-128, {0x02, 0x01, 0x80}},
      {-129, {0x02, 0x02, 0xFF, 0x7F}},
      {INT32_MIN, {0x02, 0x04, 0x80, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(IntegerTlv(c.value), c.bytes) << c.value;
}

TEST(SnmpEncoding, LengthFieldForms) {
  struct Case {
    size_t length;
    Bytes bytes;
  } cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x82, 0x00, 0x80}},  // two length bytes from 128 on, as the devices expect
      {65535, {0x82, 0xFF, 0xFF}},
      {65536, {0x83, 0x01, 0x00, 0x00}},
      {16777216, {0x84, 0x01, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    Bytes out;
    AppendBerLength(&out, c.length);
    EXPECT_EQ(out, c.bytes) << c.length;
  }
}

// The first request of every session: community, request id 257, GET of sysObjectID.0.
TEST(SnmpEncoding, FirstRequestIsByteExact) {
  SnmpVarBind binding{};
  // A writable array, because the parser takes a non-const pointer.
  char text[] = ".1.3.6.1.2.1.1.2.0";
  ASSERT_TRUE(ParseOidText(text, &binding.name));
  binding.value.asnType = ASN_NULL;
  SnmpVarBindList list{&binding, 1};
  Bytes msg = EncodeSnmpMessage("tarvek", SNMP_PDU_GET, 257, &list);
  // The message is 41 bytes: 0x27 = 39 follow the outer header and 0x1A = 26 follow the PDU
  // header. The first two arcs share one byte, 1 * 40 + 3 = 0x2B, and the id 257 is 01 01.
  const Bytes expected = {0x30, 0x27, 0x02, 0x01, 0x00, 0x04, 0x06, 't',  'a',  'r',  'v',  'e',  'k',  0xA0,
                          0x1A, 0x02, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30,
                          0x0C, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02, 0x00, 0x05, 0x00};
  EXPECT_EQ(msg, expected);
  // The binding lives on the stack, so only its name is freed; freeing the list would also try to
  // free the binding.
  SnmpOidFree(&binding.name);
}

TEST(SnmpEncoding, LongMessagesAndLargeArcs) {
  SnmpVarBind binding{};
  std::string text = ".1.3.6.1.4.1.99871";
  // Each arc of 200 takes two bytes, so the name has 8 + 110 = 118 content bytes. Its own length
  // still fits one byte, while the message around it passes 127 and needs the long form.
  for (int i = 0; i < 55; ++i) text += ".200";
  ASSERT_TRUE(ParseOidText(text.data(), &binding.name));
  binding.value.asnType = ASN_NULL;
  SnmpVarBindList list{&binding, 1};
  Bytes msg = EncodeSnmpMessage("tarvek", SNMP_PDU_GET, 257, &list);
  ASSERT_GE(msg.size(), 128u);
  EXPECT_EQ(msg[0], 0x30);
  EXPECT_EQ(msg[1], 0x82);
  // The outer header is 4 bytes here, 30 82 and two length bytes, and the length counts what comes
  // after it.
  EXPECT_EQ(static_cast<size_t>(msg[2] << 8 | msg[3]), msg.size() - 4);
  Bytes name;
  ASSERT_TRUE(EncodeBerOid(binding.name, &name));
  // Large arcs are split into groups of 7 bits with the top bit set on all but the last: 99871 = 6
  // * 16384 + 12 * 128 + 31 gives 86 8C 1F, and 200 = 128 + 72 gives 81 48.
  const Bytes head = {0x06, static_cast<uint8_t>(name.size() - 2), 0x2B, 0x06, 0x01, 0x04, 0x01, 0x86, 0x8C, 0x1F, 0x81,
                      0x48};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), name.begin()));
  SnmpOidFree(&binding.name);
}

TEST(SnmpEncoding, NamesThatCannotBeEncodedAreLeftOut) {
  UINT badFirst[] = {3, 1, 2};
  UINT fine[] = {1, 3, 6};
  std::vector<UINT> tooLong(2 + 70, 300);  // each arc 2 bytes: more than 128 bytes
  tooLong[0] = 1;
  tooLong[1] = 3;
  struct Case {
    AsnObjectIdentifier oid;
    // The refusals are a first arc above 2, a single arc, which cannot form the combined first
    // byte, and a name of 1 + 70 * 2 = 141 bytes.
    bool encodes;
  } cases[] = {
      {{3, badFirst}, false},
      {{3, fine}, true},
      {{1, fine}, false},
      {{static_cast<UINT>(tooLong.size()), tooLong.data()}, false},
  };
  for (const auto& c : cases) {
    SnmpVarBind b{};
    b.name = c.oid;
    b.value.asnType = ASN_NULL;
    Bytes seq = BuildVarBind(b);
    // Without a name the sequence is just 30 02 05 00, four bytes; anything longer contains the
    // name.
    EXPECT_EQ(seq.size() > 4, c.encodes);
    EXPECT_EQ(seq[seq.size() - 2], 0x05);  // the NULL value is always there
  }
}

// An empty part counts as 0, whether in the middle or at the end, but a text needs at least two
// arcs. The second arc must stay below 40 under a first arc of 1, and an arc must fit 32 bits.
TEST(SnmpEncoding, OidTexts) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<UINT> arcs;
  } cases[] = {
      {".1.3.6", true, {1, 3, 6}},
      {"1.3.6", true, {1, 3, 6}},
      {"1.3.", true, {1, 3, 0}},
      {"1..3", true, {1, 0, 3}},
      {"2.39.4294967295", true, {2, 39, 4294967295u}},
      {"1", false, {}},
      {"3.1", false, {}},
      {"1.40", false, {}},
      {"1.3.a", false, {}},
      {"1.3.-6", false, {}},
      {"", false, {}},
      {"1.3.4294967296", false, {}},
      {"1.3.0000000000000001", false, {}},  // 16 digits
  };
  for (const auto& c : cases) {
    // Starts with a bogus length and pointer, so a parser that fails without resetting the result
    // would make the next lines read address 1.
    AsnObjectIdentifier oid{7, reinterpret_cast<UINT*>(0x1)};
    std::string t = c.text;
    EXPECT_EQ(ParseOidText(t.data(), &oid) != FALSE, c.ok) << c.text;
    EXPECT_EQ(std::vector<UINT>(oid.ids, oid.ids + oid.idLength), c.arcs) << c.text;
    SnmpOidFree(&oid);
  }
  std::string many = "1.3";
  // 2 + 126 arcs make 128, the most that is accepted; one more is refused.
  for (int i = 0; i < 126; ++i) many += ".1";
  AsnObjectIdentifier oid{};
  EXPECT_TRUE(ParseOidText(many.data(), &oid));
  EXPECT_EQ(oid.idLength, 128u);
  SnmpOidFree(&oid);
  many += ".1";
  EXPECT_FALSE(ParseOidText(many.data(), &oid));
}

TEST(SnmpEncoding, VarBindFreeReleasesDynamicValues) {
  SnmpVarBindList list{};
  // The array comes from the manager's allocator because SnmpVarBindListFree releases the array as
  // well as its contents.
  list.list = static_cast<SnmpVarBind*>(SnmpMemAlloc(2 * sizeof(SnmpVarBind)));
  list.len = 2;
  char text[] = "1.3.6";
  ASSERT_TRUE(ParseOidText(text, &list.list[0].name));
  list.list[0].value.asnType = ASN_OCTETSTRING;
  // TRUE marks the bytes as dynamic, so freeing the binding must release them too.
  list.list[0].value.asnValue.string = {static_cast<BYTE*>(SnmpMemAlloc(4)), 4, TRUE};
  list.list[1].value.asnType = ASN_OBJECTIDENTIFIER;
  ASSERT_TRUE(ParseOidText(text, &list.list[1].value.asnValue.object));
  SnmpVarBindListFree(&list);  // the sanitizer's leak check shows anything left
  EXPECT_EQ(list.list, nullptr);
  EXPECT_EQ(list.len, 0u);
}

// ---- Binding ----

class SnmpBinding : public tn47test::FreshStoreTest {
 protected:
  // The bound table and the module switches outlast a test. Both are reset before the base class
  // finishes, so the next test starts unbound and with its libraries visible.
  void TearDown() override {
    UnbindSnmpApi();
    PlatformClearModuleSwitches();
    tn47test::FreshStoreTest::TearDown();
  }
  // Copies one library under both names; it exports the functions of both, so each lookup
  // succeeds.
  void InstallFixtureManager() {
    namespace fs = std::filesystem;
    fs::path fixture = tn47test::DriverDir().parent_path() / "testfixtures" / "snmp" / "SNMPFIXT.DLL";
    fs::path sys = PlatformHostPath(WSTR("C:\\WINDOWS\\system32"));
    fs::create_directories(sys);
    fs::copy_file(fixture, sys / "MGMTAPI.DLL", fs::copy_options::overwrite_existing);
    fs::copy_file(fixture, sys / "SNMPAPI.DLL", fs::copy_options::overwrite_existing);
  }
};

TEST_F(SnmpBinding, WithoutManagerLibrariesTheOwnManagerIsBound) {
  ASSERT_TRUE(BindSnmpApi());
  EXPECT_TRUE(IsSnmpApiComplete());
  EXPECT_TRUE(SnmpApiIsOwnManager());
  // Comparing the address proves that the table leads to the own implementation.
  EXPECT_EQ(GetSnmpApiTable().MgrRequest, &RequestSnmp);
  EXPECT_EQ(GetSnmpApiTable().bound, 1);
}

TEST_F(SnmpBinding, OnlyOneLibraryLoadingGivesTheOwnManager) {
  InstallFixtureManager();
  PlatformSetModuleMissing(WSTR("SNMPAPI.DLL"));
  ASSERT_TRUE(BindSnmpApi());
  EXPECT_TRUE(SnmpApiIsOwnManager());
}

TEST_F(SnmpBinding, BothLibrariesBindTheirExports) {
  InstallFixtureManager();
  ASSERT_TRUE(BindSnmpApi());
  EXPECT_TRUE(IsSnmpApiComplete());
  EXPECT_FALSE(SnmpApiIsOwnManager());
  char text[] = "1.3.6";
  AsnObjectIdentifier oid{};
  // The own parser accepts "1.3.6", so a refusal shows that the call reached the fixture.
  EXPECT_FALSE(GetSnmpApiTable().StrToOid(text, &oid));  // the fixture's, which refuses everything
}

// The own manager steps in when a library does not load, but not when a loaded one lacks an
// export: binding then fails and the table stays empty.
TEST_F(SnmpBinding, AMissingExportLeavesTheTableUnbound) {
  InstallFixtureManager();
  PlatformSetExportMissing(WSTR("MGMTAPI.DLL"), "SnmpMgrRequest");
  EXPECT_FALSE(BindSnmpApi());
  EXPECT_FALSE(IsSnmpApiComplete());
  EXPECT_EQ(GetSnmpApiTable().bound, 0);
}

// The attach leaves the binding to the first device query: readers on several threads at once find one complete
// table (the manager libraries'), and a detach before any query drops the waiting binding.
TEST_F(SnmpBinding, ABindingLeftToTheFirstQueryIsMadeOnceAndADetachDropsIt) {
  InstallFixtureManager();
  BindSnmpApiAtFirstUse();
  // Eight readers race to trigger the waiting binding; each must see a finished table, not a
  // half-filled one.
  const std::vector<int> complete =
      tn47test::OnThreadsAtOnce(8, [] { return int{IsSnmpApiComplete() && GetSnmpApiTable().bound == 1}; });
  for (int c : complete) EXPECT_EQ(c, 1);
  EXPECT_FALSE(SnmpApiIsOwnManager());
  UnbindSnmpApi();
  EXPECT_FALSE(IsSnmpApiComplete());

  BindSnmpApiAtFirstUse();
  UnbindSnmpApi();
  // This query would itself trigger the binding if the detach had left it waiting.
  EXPECT_FALSE(IsSnmpApiComplete());
  EXPECT_EQ(GetSnmpApiTable().bound, 0);
}

}  // namespace
