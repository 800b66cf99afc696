// Printer and driver events of the UI plug-in, with the stand-in user-interface library beside the test
// program: the first-time initialisation and what it stores, the process-wide defaults it must leave alone,
// the cache refresh by system version, the print processor on upgrade and driver removal, and the colour
// profile.
#include "printer_events.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/sysinfo.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devmode_conversion.h"
#include "key_material.h"
#include "oemdev_builder.h"
#include "printer_fixture.h"
#include "uilib_stand_in.h"
#include "uiplugin_fixture.h"
#include "user_auth_store.h"

namespace {

constexpr WCHAR kOffice[] = WSTR("TN47 Office");

class PrinterEventTest : public tn47test::OfficePrinterTest {
 protected:
  void SetUp() override {
    OfficePrinterTest::SetUp();
    uilib_stand_in::Reset();
    plugin_ = std::make_unique<uiptest::InstalledPlugin>();
    ASSERT_TRUE(plugin_->loaded);
  }
  // Undone in reverse order, the plug-in before the printer beneath it. The thread's user and the
  // system version outlast a single test, so they are put back here even when an ASSERT left the
  // test early.
  void TearDown() override {
    plugin_.reset();
    PlatformStoreSetThreadUser(nullptr);
    platform::SetOsVersion(10, 0, 19045);
    uilib_stand_in::Reset();
    OfficePrinterTest::TearDown();
  }
  // Answers 0xFFFFFFFF when the value is absent or cannot be read as 4 bytes, which keeps a
  // missing value apart from a stored 0 or 1.
  DWORD Dword(HANDLE printer, LPCWSTR name) {
    DWORD type = 0, value = 0xDEAD, needed = 0;
    if (GetPrinterDataW(printer, name, &type, reinterpret_cast<LPBYTE>(&value), 4, &needed) != ERROR_SUCCESS)
      return 0xFFFFFFFF;
    return value;
  }
  void SetDword(LPCWSTR name, DWORD value) {
    ASSERT_EQ(SetPrinterDataW(printer_, name, REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  std::u16string PrintProcessorOf(HANDLE printer) {
    DWORD needed = 0;
    // The first call has no buffer and only reports the size needed; the second fills a buffer of
    // that size. The name points into the buffer, so it is returned as a string copy before the
    // buffer goes. A failure gives an empty string.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> b(needed);
    if (!GetPrinterW(printer, 2, b.data(), needed, &needed)) return u"";
    return reinterpret_cast<PRINTER_INFO_2W*>(b.data())->pPrintProcessor;
  }
  std::unique_ptr<uiptest::InstalledPlugin> plugin_;
};

TEST_F(PrinterEventTest, InitializeStoresThePrinterRecordsAndRunsAgainOnAnInitialisedPrinter) {
  // Both values start at 1 so that the 0 read after the event must have been written by it. A
  // missing value would read as 0xFFFFFFFF.
  SetDword(WSTR("HF_PsCompatible"), 1);
  SetDword(WSTR("HF_ImageMode"), 1);
  const DevOption description = DefaultDevOption();
  // The event does its full work each time it arrives, even when InitializeData is already 1. That
  // is why the library counts further down equal the round: 1 after the first event, 2 after the
  // second.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(PrinterEvent(const_cast<PWSTR>(kOffice), PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
    EXPECT_EQ(Dword(printer_, WSTR("HF_PsCompatible")), 0u);
    EXPECT_EQ(Dword(printer_, WSTR("HF_ImageMode")), 0u);
    EXPECT_EQ(Dword(printer_, WSTR("InitializeData")), 1u);
    EXPECT_EQ(Dword(printer_, WSTR("LDCol")), ComputeLDCol(UiDesc(), DeviceOptionList(), nullptr, &description));

    DWORD type = 0, needed = 0;
    WCHAR driver[40] = {};
    ASSERT_EQ(GetPrinterDataW(printer_, WSTR("SPLUserModePrinterDriver"), &type, reinterpret_cast<LPBYTE>(driver),
                              sizeof(driver), &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Twelve characters and the terminator make 13 units of 2 bytes, so 26 bytes: the terminator
    // is stored with the text.
    EXPECT_EQ(needed, 26u);
    EXPECT_EQ(std::u16string(driver), u"TRAXU8AY.dll");
    DevOption stored{};
    ASSERT_EQ(
        GetPrinterDataW(printer_, WSTR("DevOption"), &type, reinterpret_cast<LPBYTE>(&stored), sizeof(stored), &needed),
        static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(needed, 976u);
    EXPECT_EQ(std::memcmp(&stored, &description, sizeof(stored)), 0);  // the device stayed silent
    EXPECT_EQ(PrintProcessorOf(printer_), u"TRAXQELP");

    // Default watermarks, presets and key data through the user-interface library, once per event.
    EXPECT_EQ(uilib_stand_in::CountOf("Prc_RegDefWMarkW"), round);
    EXPECT_EQ(uilib_stand_in::CountOf("SetEasySetPreset"), round);
    EXPECT_EQ(uilib_stand_in::CountOf("SetUIAesKeyInfo"), round);
    EXPECT_EQ(uilib_stand_in::CountOf("NVXCom_Delete"), round);
  }
  for (const auto& c : uilib_stand_in::Calls()) {
    if (c.name == "Prc_RegDefWMarkW" || c.name == "SetEasySetPreset" || c.name == "Bidi_PrnterEvent_Initialize") {
      // The printer name is the second argument of the Bidi call, which takes the printer handle
      // first, and the first argument of the other two.
      EXPECT_EQ(c.args[c.name == "Bidi_PrnterEvent_Initialize" ? 1 : 0], "TN47 Office");
    }
  }
  // Added and deleted connections and deleted printers need nothing.
  for (INT event : {PRINTER_EVENT_DELETE_CONNECTION, PRINTER_EVENT_DELETE})
    EXPECT_EQ(PrinterEvent(const_cast<PWSTR>(kOffice), event, 0, 0), S_OK);
  // A printer that cannot be found gives E_NOTIMPL and not E_FAIL.
  EXPECT_EQ(PrinterEvent(const_cast<PWSTR>(WSTR("No Such Printer")), PRINTER_EVENT_INITIALIZE, 0, 0), E_NOTIMPL);
}

// The separator pages and the PJL name the printer's "Host": the first initialisation gives a printer without
// one the computer's name, and keeps a name already stored.
TEST_F(PrinterEventTest, InitializeNamesTheComputerAsHostUnlessOneIsStored) {
  ASSERT_TRUE(platform::SetComputerName(WSTR("WS-ANN")));
  // Reads the stored name and reports its size in bytes through the pointer. An absent value gives
  // "(none)", which differs from the empty string of a value that is there but holds no text.
  auto host = [&](DWORD* size) {
    WCHAR text[40] = {};
    DWORD type = 0;
    *size = 0;
    if (GetPrinterDataW(printer_, WSTR("Host"), &type, reinterpret_cast<LPBYTE>(text), sizeof(text), size) !=
        ERROR_SUCCESS)
      return std::u16string(u"(none)");
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    return std::u16string(text);
  };
  auto setHost = [&](const std::u16string& text, DWORD bytes) {
    // One unit more than the bytes stored, all zero, so the text is followed by zeros up to the
    // stored size. With 34 bytes there are 18 units, of which 17 are written to the printer.
    std::vector<WCHAR> value(bytes / sizeof(WCHAR) + 1, 0);
    std::copy(text.begin(), text.end(), value.begin());
    ASSERT_EQ(SetPrinterDataW(printer_, WSTR("Host"), REG_SZ, reinterpret_cast<LPBYTE>(value.data()), bytes),
              static_cast<DWORD>(ERROR_SUCCESS));
  };
  DWORD size = 0;
  EXPECT_EQ(host(&size), u"(none)");
  ASSERT_EQ(PrinterEvent(const_cast<PWSTR>(kOffice), PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
  EXPECT_EQ(host(&size), u"WS-ANN");
  // The name with its terminator needs only 14 bytes. The stored value still has the fixed size of
  // 34, which is 17 characters.
  EXPECT_EQ(size, 34u);  // the value's size, as the printer sheet writes it back

  // What counts as empty is the text and not the size: 34 zero bytes and a bare 2-byte terminator
  // are both replaced. A 40-byte value, longer than the 34 the plug-in writes, is kept whole.
  struct Case {
    const char* what;
    std::u16string stored;
    DWORD bytes;
    std::u16string after;
  } cases[] = {
      {"a name of its own is kept", u"PRINT-SRV", 34, u"PRINT-SRV"},
      {"a longer value is kept", std::u16string(19, u'h'), 40, std::u16string(19, u'h')},
      {"an empty one gets the computer's", u"", 34, u"WS-ANN"},
      {"a bare terminator too", u"", 2, u"WS-ANN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setHost(c.stored, c.bytes);
    ASSERT_EQ(PrinterEvent(const_cast<PWSTR>(kOffice), PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
    EXPECT_EQ(host(&size), c.after);
  }
  // The fixture's TearDown does not restore the computer name, so the test does it itself.
  platform::ResetSystemFacts();
}

TEST_F(PrinterEventTest, InitialisationKeepsCredentialsAndDeviceAnswersOutOfTheProcessDefaults) {
  ASSERT_TRUE(LoadKeyMaterialFile(
      reinterpret_cast<LPCWSTR>((tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELK.KEY").u16string().c_str())));
  // The installing user has credentials for the first printer, whose device answers with its options.
  auto withUser = std::make_unique<OEMDEV>(DefaultOEMDEV());
  std::memcpy(withUser->szUserName, u"installer", sizeof(u"installer"));
  ASSERT_TRUE(SaveUserAuthSettings(printer_, withUser.get()));
  // Both default records are copied before the event, as the accessors give access to the live
  // ones that are compared later.
  const auto defaultBefore = std::make_unique<OEMDEV>(DefaultOEMDEV());
  const DevOption devOptionBefore = DefaultDevOption();
  std::u16string seenUser;
  // A return of 0 means the device answered, 1 that it stayed silent. The option value 5 marks the
  // first printer's answer and can be traced: it must reach that printer's stored record and
  // nothing shared.
  uilib_stand_in::Script().Bidi_PrnterEvent_Initialize = [&](HANDLE, LPCWSTR name, NVXCom*, OEMDEV* oem,
                                                             DevOption* dev) {
    if (std::u16string(name) != u"TN47 Office") return 1;  // the second device is silent
    seenUser = oem->szUserName;
    dev->Option[0] = 5;
    return 0;
  };
  ASSERT_EQ(PrinterEvent(const_cast<PWSTR>(kOffice), PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
  EXPECT_EQ(seenUser, u"installer");  // the device library still gets them

  EXPECT_EQ(std::memcmp(&DefaultOEMDEV(), defaultBefore.get(), sizeof(OEMDEV)), 0);
  EXPECT_EQ(std::memcmp(&DefaultDevOption(), &devOptionBefore, sizeof(DevOption)), 0);
  uiptest::HostDevmode out;
  OEMDMPARAM p{};
  p.pPublicDMOut = out.dm();
  p.pOEMDMOut = out.oem();
  p.cbBufSize = kOemdevSize;
  // Asking for a default DEVMODE is how a leaked user name would reach other documents, so the
  // check is made on this path as well as on the default record itself.
  ASSERT_EQ(HandleUiDevMode(OEMDM_DEFAULT, &p), S_OK);
  EXPECT_EQ(out.oem()->szUserName[0], 0);

  DevOption first{};
  ASSERT_TRUE(ReadDevOptionData(printer_, WSTR("DevOption"), &first));
  EXPECT_EQ(first.Option[0], 5);
  ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("TN47 Second"), WSTR("TN47-2 PS"), WSTR("LPT1:")));
  ASSERT_EQ(PrinterEvent(const_cast<PWSTR>(WSTR("TN47 Second")), PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE second = nullptr;
  ASSERT_TRUE(OpenPrinterW(WSTR("TN47 Second"), &second, &all));
  DevOption stored{};
  ASSERT_TRUE(ReadDevOptionData(second, WSTR("DevOption"), &stored));
  ClosePrinter(second);
  // The silent second device leaves its printer with the plain defaults. Had the first answer been
  // written into the shared record, Option[0] would be 5 here.
  EXPECT_EQ(std::memcmp(&stored, &devOptionBefore, sizeof(DevOption)), 0);
  ResetKeyMaterial();
}

TEST_F(PrinterEventTest, CacheRefreshOnlyOnSystemsBeforeVistaAndAsTheSpooler) {
  ASSERT_TRUE(PlatformStoreAddUser(WSTR("bob"), nullptr, FALSE));
  struct Case {
    DWORD major, minor;
    HRESULT expected;
  };
  // Of these versions only 5.1 gets the refresh; 4.0 is older still and is refused as well. The
  // 5.1 row has to stay last, because the call after the loop depends on that version still being
  // set.
  for (const Case& c : {Case{10, 0, E_NOTIMPL}, Case{6, 0, E_NOTIMPL}, Case{4, 0, E_NOTIMPL}, Case{5, 1, S_OK}}) {
    SCOPED_TRACE(c.major * 10 + c.minor);
    // Written before the thread takes on bob, who has no rights on the printer. The 1 is the trace
    // of a refresh that did not run.
    SetDword(WSTR("HF_PsCompatible"), 1);
    SetDword(WSTR("HF_ImageMode"), 1);
    ASSERT_TRUE(platform::SetOsVersion(c.major, c.minor, 1000));
    // The event arrives on a thread that impersonates a user without rights on the printer.
    ASSERT_TRUE(PlatformStoreSetThreadUser(WSTR("bob")));
    EXPECT_EQ(PrinterEvent(const_cast<PWSTR>(kOffice), PRINTER_EVENT_CACHE_REFRESH, 0, 0), c.expected);
    WCHAR user[64] = {};
    DWORD size = 64;
    // The refresh needs rights that bob lacks, so it has to leave his identity for a while. The
    // thread must be bob again afterwards, or later work on it would run with the wrong rights.
    ASSERT_TRUE(GetUserNameW(user, &size));
    EXPECT_EQ(std::u16string(user), u"bob");
    PlatformStoreSetThreadUser(nullptr);
    const DWORD expected = c.expected == S_OK ? 0 : 1;
    EXPECT_EQ(Dword(printer_, WSTR("HF_PsCompatible")), expected);
    EXPECT_EQ(Dword(printer_, WSTR("HF_ImageMode")), expected);
  }
  PlatformSetModuleMissing(WSTR("spoolss.dll"));
  // The version is still 5.1 from the last row, so the event is taken up and fails for want of
  // spoolss.dll. On a newer system the answer would be E_NOTIMPL.
  EXPECT_EQ(PrinterEvent(const_cast<PWSTR>(kOffice), PRINTER_EVENT_CACHE_REFRESH, 0, 0), E_FAIL);
  PlatformClearModuleSwitches();
}

TEST_F(PrinterEventTest, UpgradeSetsThePrintProcessorAndDriverRemovalDeletesIt) {
  DRIVER_UPGRADE_INFO_2 upgrade{};
  WCHAR name[] = WSTR("TN47 Office");
  upgrade.pPrinterName = name;
  // Level 1 is refused although the block itself is a valid level 2 one, and the printer keeps its
  // former processor.
  EXPECT_EQ(UpgradePrinter(1, reinterpret_cast<PBYTE>(&upgrade)), E_NOTIMPL);
  EXPECT_EQ(PrintProcessorOf(printer_), u"winprint");
  EXPECT_EQ(UpgradePrinter(2, reinterpret_cast<PBYTE>(&upgrade)), S_OK);
  EXPECT_EQ(PrintProcessorOf(printer_), u"TRAXQELP");

  // The processor and its file in the spooler's folder.
  BYTE folder[520] = {};
  DWORD needed = 0;
  ASSERT_TRUE(GetPrintProcessorDirectoryW(nullptr, nullptr, 1, folder, sizeof(folder), &needed));
  const std::u16string file = std::u16string(reinterpret_cast<const char16_t*>(folder)) + u"\\TRAXQELP.DLL";
  // An empty file is enough: the test only watches whether it exists before and after the driver's
  // removal.
  HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(file.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  ASSERT_TRUE(AddPrintProcessorW(nullptr, nullptr, WSTR("TRAXQELP.DLL"), WSTR("TRAXQELP")));
  auto fileThere = [&] {
    return GetFileAttributesW(reinterpret_cast<LPCWSTR>(file.c_str())) != INVALID_FILE_ATTRIBUTES;
  };

  EXPECT_EQ(DriverEvent(DRIVER_EVENT_INITIALIZE, 2, nullptr, 0), E_NOTIMPL);
  // A printer still uses the processor: both stay.
  EXPECT_EQ(DriverEvent(DRIVER_EVENT_DELETE, 2, nullptr, 0), E_NOTIMPL);
  EXPECT_TRUE(fileThere());
  // The right level with a null block is refused in the same way as a wrong level.
  ASSERT_EQ(UpgradePrinter(2, nullptr), E_NOTIMPL);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE full = nullptr;
  // Deleting a printer needs a handle with full access. The handle remains to be closed after
  // DeletePrinter has succeeded.
  ASSERT_TRUE(OpenPrinterW(kOffice, &full, &all));
  ASSERT_TRUE(DeletePrinter(full));
  ClosePrinter(full);
  // With its last user gone, the processor can be removed, and S_OK reports that something was
  // deleted. The same event answers E_NOTIMPL both while a printer uses the processor and once
  // nothing is left.
  EXPECT_EQ(DriverEvent(DRIVER_EVENT_DELETE, 2, nullptr, 0), S_OK);
  EXPECT_FALSE(fileThere());
  EXPECT_EQ(DriverEvent(DRIVER_EVENT_DELETE, 2, nullptr, 0), E_NOTIMPL);  // nothing left to remove
}

TEST_F(PrinterEventTest, ColorProfileNamesTheModelsProfile) {
  struct Case {
    ULONG mode;
    ULONG size;
    HRESULT hr;
    DWORD error;
  };
  // The size asked for is 28 bytes, two more than the 26 that twelve characters and a terminator
  // take. It is reported as 28 whether 27, 28 or 64 bytes were offered, so a caller that came too
  // short knows what to bring.
  for (const Case& c :
       {Case{QCP_DEVICEPROFILE, 28, S_OK, 0}, Case{QCP_DEVICEPROFILE, 64, S_OK, 0},
        Case{QCP_DEVICEPROFILE, 27, E_FAIL, ERROR_INSUFFICIENT_BUFFER}, Case{QCP_SOURCEPROFILE, 28, E_FAIL, 0}}) {
    SCOPED_TRACE(c.size);
    BYTE buffer[64];
    // The filling shows which bytes were written: byte 0 must keep it when the buffer is too
    // short, and byte 28 when the call succeeds.
    std::memset(buffer, 0xCC, sizeof(buffer));
    ULONG size = c.size;
    FLONG flags = 0;
    SetLastError(0);
    EXPECT_EQ(QueryColorProfile(printer_, nullptr, nullptr, nullptr, c.mode, buffer, &size, &flags), c.hr);
    EXPECT_EQ(GetLastError(), c.error);
    // Another mode is refused with the last error left at 0, and nothing is expected of the size
    // or the buffer.
    if (c.mode != QCP_DEVICEPROFILE) continue;
    EXPECT_EQ(size, 28u);
    if (c.hr != S_OK) {
      EXPECT_EQ(buffer[0], 0xCC);
      continue;
    }
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"TRAXQEL_.ICM");
    EXPECT_EQ(flags, static_cast<FLONG>(QCP_PROFILEDISK));
    EXPECT_EQ(buffer[28], 0xCC);  // nothing written past the 28 bytes
  }
}

TEST_F(PrinterEventTest, InitializeDataFlagCountsOnlyAStoredZeroAsNotInitialised) {
  auto open = [] {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(kOffice, &h, &all));
    return h;
  };
  EXPECT_EQ(GetInitializeDataFlag(open()), 0);  // created as 0
  // Asking for the flag has a side effect: a missing value is created as 0. Without that, this
  // read would give 0xFFFFFFFF.
  EXPECT_EQ(Dword(printer_, WSTR("InitializeData")), 0u);
  EXPECT_EQ(GetInitializeDataFlag(open()), 0);
  EXPECT_EQ(SetInitializeDataFlag(kOffice), 1);
  EXPECT_EQ(GetInitializeDataFlag(open()), 1);
  // A value of another size cannot be read: it counts as initialised.
  uint8_t wide[8] = {};
  // All eight bytes are zero, yet the printer counts as initialised: only a readable 4-byte zero
  // means that the first-time work is still to be done.
  ASSERT_EQ(SetPrinterDataW(printer_, WSTR("InitializeData"), REG_BINARY, wide, 8), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GetInitializeDataFlag(open()), 1);
  EXPECT_EQ(SetInitializeDataFlag(WSTR("No Such Printer")), 0);
}

}  // namespace
