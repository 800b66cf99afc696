// The job identifier from the adapter address and the UTC time, the layer's adapter query it uses, and the
// print-start notification to the notifier beside the plug-in.
#include "job_id.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "jobticket_fixture.h"
#include "render_state.h"

namespace {

using jobtest::JobTicketTest;

// Fixes the adapter list and the clock so that a job identifier can be predicted, then checks the
// adapter query behind it and the message sent when printing starts. An identifier has 26
// hexadecimal digits: 12 for the adapter address, then two each for month, day, hour, minute and
// second, and four for the milliseconds. The year set here does not appear in it. Adapters and
// time have to be set before the identifier is made, and both are process-wide, so the fixture
// clears them after each test.
SYSTEMTIME Utc(WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms) {
  SYSTEMTIME t{};
  t.wYear = 2026;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  t.wMilliseconds = ms;
  return t;
}

class JobIdTest : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::ClearNetbiosAdapters();
    platform::SetFixedSystemTime(nullptr);
  }
  // The length is bounded by the field, so an identifier that filled it without a terminator would
  // still be read correctly.
  std::string Make() {
    OemPdev pdev{};
    MakeDriverJobId(&pdev);
    return std::string(pdev.szDriverJobId, strnlen(pdev.szDriverJobId, sizeof(pdev.szDriverJobId)));
  }
};

TEST_F(JobIdTest, AdapterAndTime) {
  const platform::NetbiosAdapter adapter{0, {0x00, 0x1B, 0x21, 0x3A, 0x4F, 0x5C}};
  platform::SetNetbiosAdapters(&adapter, 1);
  SYSTEMTIME t = Utc(12, 3, 14, 5, 9, 250);
  platform::SetFixedSystemTime(&t);
  // After the address come 0C for month 12, 03 for the day, 0E for 14 hours, 05, 09 and 00FA for
  // 250 milliseconds.
  EXPECT_EQ(Make(), "001B213A4F5C0C030E050900FA");
  t = Utc(12, 31, 23, 59, 59, 999);
  platform::SetFixedSystemTime(&t);
  EXPECT_EQ(Make().substr(12), "0C1F173B3B03E7");
}

TEST_F(JobIdTest, LowestLanaFirstEvenWithAZeroAddress) {
  const platform::NetbiosAdapter adapters[] = {{3, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}}, {0, {0, 0, 0, 0, 0, 0}}};
  platform::SetNetbiosAdapters(adapters, 2);
  EXPECT_EQ(Make().substr(0, 12), "000000000000");
}

TEST_F(JobIdTest, StandInAddressWithoutAdapters) {
  platform::SetNetbiosAdapters(nullptr, 0);
  // A fixed prefix of six digits, six that may vary, and the 14 digits of the time, which is not
  // fixed in this test.
  const std::regex standIn("ACDE48[0-9A-F]{6}[0-9A-F]{14}");
  EXPECT_TRUE(std::regex_match(Make(), standIn));
  // With netapi32.dll already loaded in the process the adapters are not asked for.
  const platform::NetbiosAdapter adapter{0, {0x00, 0x1B, 0x21, 0x3A, 0x4F, 0x5C}};
  platform::SetNetbiosAdapters(&adapter, 1);
  // Holding the library loaded is the condition under test. Once it is released, the next
  // identifier has the adapter's address again.
  HMODULE held = LoadLibraryW(WSTR("netapi32.dll"));
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(std::regex_match(Make(), standIn));
  FreeLibrary(held);
  EXPECT_EQ(Make().substr(0, 12), "001B213A4F5C");
}

TEST(Netbios, AnswersOfTheLayer) {
  const platform::NetbiosAdapter adapter{2, {1, 2, 3, 4, 5, 6}};
  platform::SetNetbiosAdapters(&adapter, 1);
  LANA_ENUM lanas{};
  NCB ncb{};
  ncb.ncb_command = NCBENUM;
  ncb.ncb_buffer = reinterpret_cast<UCHAR*>(&lanas);
  ncb.ncb_length = sizeof(lanas);
  ASSERT_EQ(Netbios(&ncb), NRC_GOODRET);
  ASSERT_EQ(lanas.length, 1);
  EXPECT_EQ(lanas.lana[0], 2);
  ncb = NCB{};
  // LANA 5 is not in the list. The error has to appear both as the return value and in the block's
  // ncb_retcode.
  ncb.ncb_command = NCBRESET;
  ncb.ncb_lana_num = 5;
  EXPECT_EQ(Netbios(&ncb), NRC_BRIDGE);
  EXPECT_EQ(ncb.ncb_retcode, NRC_BRIDGE);
  // 20 bytes cannot hold an ADAPTER_STATUS, so the status query is refused for its length.
  UCHAR small[20] = {};
  ncb = NCB{};
  ncb.ncb_command = NCBASTAT;
  ncb.ncb_lana_num = 2;
  ncb.ncb_buffer = small;
  ncb.ncb_length = sizeof(small);
  EXPECT_EQ(Netbios(&ncb), NRC_BUFLEN);
  // The block still has the short buffer, yet the answer is now the illegal command: the
  // asynchronous flag is refused before the length is looked at.
  ncb.ncb_command = NCBASTAT | ASYNCH;
  EXPECT_EQ(Netbios(&ncb), NRC_ILLCMD);
  platform::ClearNetbiosAdapters();
  // The machine's own interfaces: every listed LANA resets and reports an address that is not all zero.
  lanas = LANA_ENUM{};
  ncb = NCB{};
  ncb.ncb_command = NCBENUM;
  ncb.ncb_buffer = reinterpret_cast<UCHAR*>(&lanas);
  ncb.ncb_length = sizeof(lanas);
  ASSERT_EQ(Netbios(&ncb), NRC_GOODRET);
  for (int i = 0; i < lanas.length; ++i) {
    ADAPTER_STATUS status{};
    ncb = NCB{};
    ncb.ncb_command = NCBASTAT;
    ncb.ncb_lana_num = lanas.lana[i];
    ncb.ncb_buffer = reinterpret_cast<UCHAR*>(&status);
    ncb.ncb_length = sizeof(status);
    ASSERT_EQ(Netbios(&ncb), NRC_GOODRET);
    int nonzero = 0;
    for (UCHAR b : status.adapter_address) nonzero += b != 0;
    EXPECT_GT(nonzero, 0);
  }
}

class NotifyTest : public JobTicketTest {
 protected:
  void TearDown() override {
    SetRenderModule(keep_);
    unsetenv("TN47_NOTIFY_LOG");
    JobTicketTest::TearDown();
  }
  // Taken when the fixture is constructed, before a test changes the render module, so that
  // TearDown can put it back.
  HMODULE keep_ = RenderModule();
};

TEST_F(NotifyTest, NotifierBesideThePlugInGetsIdAndPrinter) {
  const std::string log = (tmp() / "notify.log").string();
  // The notifier writes what it receives to the file named by this variable, which is how the test
  // sees the message.
  setenv("TN47_NOTIFY_LOG", log.c_str(), 1);
  // Any library of the driver folder stands for this one: its sibling TRAXQELN.DLL is the notifier.
  const std::u16string notifier = jobtest::U16(tn47test::DriverDir() / "TRAXQELN.DLL");
  HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(notifier.c_str()));
  ASSERT_NE(module, nullptr);
  // The notifier is looked up in the folder of the render module, so this call decides which
  // folder is searched.
  SetRenderModule(module);
  std::memcpy(pdev_.szDriverJobId, "001B213A4F5C0C030E050900FA", 26);
  EXPECT_EQ(NotifyPrintStart(&devobj_, nullptr), 1);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // One line per notification: the identifier, a tab and the printer name.
  EXPECT_EQ(text.str(), "001B213A4F5C0C030E050900FA\tOffice TN47\n");
  FreeLibrary(module);

  // Without a notifier beside it the notification is skipped.
  SetRenderModule(nullptr);
  EXPECT_EQ(NotifyPrintStart(&devobj_, nullptr), 0);
}

}  // namespace
