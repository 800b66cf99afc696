// The printer's and driver's names held for one event: GetPrinterName and GetPrinterDriverName answer for the
// scope's printer only while the scope lives, on its thread; a printer renamed or given another driver after it
// ends is seen by the next call and the next scope.
#include <gtest/gtest.h>
#include <platform/store_control.h>

#include <string>
#include <thread>
#include <vector>

#include "printer_fixture.h"
#include "printer_helpers.h"

namespace {

class PrinterNamesScopeTest : public tn47test::OfficePrinterTest {
 protected:
  void SetUp() override {
    OfficePrinterTest::SetUp();
    // A second printer brings a second driver the first can be moved to.
    ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("Other"), WSTR("Other PS"), WSTR("LPT2:")));
  }
  // Renames the printer and gives it a driver, as a user does between jobs.
  void Change(LPCWSTR name, LPCWSTR driver) {
    DWORD needed = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), needed, &needed));
    auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    p2->pPrinterName = const_cast<LPWSTR>(name);
    p2->pDriverName = const_cast<LPWSTR>(driver);
    p2->pDevMode = nullptr;
    ASSERT_TRUE(SetPrinterW(printer_, 2, info.data(), 0)) << GetLastError();
  }
  std::u16string Name(HANDLE printer) {
    WCHAR name[MAX_PATH] = {};
    return GetPrinterName(printer, name, MAX_PATH) ? name : u"(none)";
  }
  std::u16string Driver(HANDLE printer) {
    WCHAR driver[MAX_PATH] = {};
    return GetPrinterDriverName(printer, driver) ? driver : u"(none)";
  }
};

TEST_F(PrinterNamesScopeTest, NamesHeldForTheEventOnlyAndChangesBetweenEventsAreSeen) {
  HANDLE other = nullptr;
  ASSERT_TRUE(OpenPrinterW(WSTR("Other"), &other, nullptr));
  {
    const PrinterNamesScope event(printer_);
    EXPECT_EQ(Name(printer_), u"TN47 Office");
    EXPECT_EQ(Driver(printer_), u"TN47-2 PS");
    Change(WSTR("Renamed"), WSTR("Other PS"));
    // Within the event its printer keeps the names it began with; another printer is asked, as is this printer
    // on another thread.
    EXPECT_EQ(Name(printer_), u"TN47 Office");
    EXPECT_EQ(Driver(printer_), u"TN47-2 PS");
    EXPECT_EQ(Name(other), u"Other");
    std::u16string onThread;
    std::thread([&] { onThread = Name(printer_) + u"/" + Driver(printer_); }).join();
    EXPECT_EQ(onThread, u"Renamed/Other PS");
    // The shortened copy is that of the name as read.
    WCHAR cut[5] = {};
    EXPECT_EQ(GetPrinterName(printer_, cut, 5), 1);
    EXPECT_EQ(std::u16string(cut), u"TN47");
  }
  // The next call and the next event see the change.
  EXPECT_EQ(Name(printer_), u"Renamed");
  EXPECT_EQ(Driver(printer_), u"Other PS");
  {
    const PrinterNamesScope next(printer_);
    EXPECT_EQ(Name(printer_), u"Renamed");
    EXPECT_EQ(Driver(printer_), u"Other PS");
    // A scope inside it for another printer answers for that one; the outer one answers again after it.
    {
      const PrinterNamesScope inner(other);
      EXPECT_EQ(Name(other), u"Other");
      EXPECT_EQ(Name(printer_), u"Renamed");
    }
    Change(WSTR("Renamed again"), WSTR("TN47-2 PS"));
    EXPECT_EQ(Name(printer_), u"Renamed");
  }
  EXPECT_EQ(Name(printer_), u"Renamed again");
  ClosePrinter(other);
}

// A name that cannot be read when the scope begins is asked for at each call and fails as without a scope (no
// empty name stands in for it).
TEST_F(PrinterNamesScopeTest, AScopeOverAnUnreadablePrinterFailsAsWithoutOne) {
  const PrinterNamesScope event(nullptr);
  WCHAR name[8];
  std::fill(std::begin(name), std::end(name), u'x');
  EXPECT_EQ(GetPrinterName(nullptr, name, 8), 0);
  EXPECT_EQ(name[7], 0);
  WCHAR driver[MAX_PATH];
  EXPECT_EQ(GetPrinterDriverName(nullptr, driver), 0);
  EXPECT_EQ(Name(printer_), u"TN47 Office");
}

}  // namespace
