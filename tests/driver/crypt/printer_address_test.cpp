// The printer's network address from each kind of port, the order of the sources, and the answer for an
// address too long for the caller's buffer.
#include "printer_address.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "crypt_fixture.h"

namespace {

class PrinterAddressTest : public tn47test::FreshStoreTest {
 protected:
  void AddPrinter(const char16_t* name, const char16_t* port, bool network) {
    ASSERT_TRUE(PlatformStoreAddPrinter(name, u"TN47-2 PS", port));
    if (!network) return;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name, &h, &all));
    DWORD needed = 0;
    GetPrinterW(h, 5, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(h, 5, buf.data(), needed, &needed));
    auto* p5 = reinterpret_cast<PRINTER_INFO_5W*>(buf.data());
    p5->Attributes |= PRINTER_ATTRIBUTE_NETWORK;
    ASSERT_TRUE(SetPrinterW(h, 5, buf.data(), 0));
    ClosePrinter(h);
  }
  void SetText(const std::u16string& path, const char16_t* name, const std::u16string& value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
  static std::u16string MonitorKey(const char16_t* monitor, const char16_t* port) {
    return std::u16string(u"System\\CurrentControlSet\\Control\\Print\\Monitors\\") + monitor + u"\\Ports\\" + port;
  }
};

TEST_F(PrinterAddressTest, EachKindOfPortGivesItsAddress) {
  // A Standard TCP/IP port answers through XcvData; its monitor key says something else and is not read.
  ASSERT_TRUE(PlatformStoreAddPort(u"IP_10.1.2.3", u"10.1.2.3", nullptr));
  AddPrinter(u"Tcp", u"IP_10.1.2.3", false);
  SetText(MonitorKey(u"Standard TCP/IP Port", u"IP_10.1.2.3"), u"IPAddress", u"192.0.2.99");
  // An LPR port is known only to its monitor's key.
  ASSERT_TRUE(PlatformStoreAddPort(u"LPR_q1", nullptr, nullptr));
  AddPrinter(u"Lpr", u"LPR_q1", false);
  SetText(MonitorKey(u"LPR Port", u"LPR_q1"), u"Server Name", u"lpr-host.example");
  // A WSD port: its device's location URL, an IPv6 literal in brackets with a port.
  ASSERT_TRUE(PlatformStoreAddPort(u"WSD-0001", nullptr, u"uuid:0f1e2d3c"));
  AddPrinter(u"Wsd", u"WSD-0001", false);
  SetText(u"SYSTEM\\CurrentControlSet\\Enum\\uuid:0f1e2d3c\\UMB\\other", u"Class", u"Printer");
  SetText(u"SYSTEM\\CurrentControlSet\\Enum\\uuid:0f1e2d3c\\UMB\\other", u"LocationInformation", u"http://wrong/");
  SetText(u"SYSTEM\\CurrentControlSet\\Enum\\uuid:0f1e2d3c\\UMB\\wsd", u"Class", u"WSDPrintDevice");
  SetText(u"SYSTEM\\CurrentControlSet\\Enum\\uuid:0f1e2d3c\\UMB\\wsd", u"LocationInformation",
          u"http://[fe80::1:2]:5357/0f1e2d3c");
  // A WSD device whose own entries name no WSD print device: found by the IP bus enumerator.
  ASSERT_TRUE(PlatformStoreAddPort(u"WSD-0002", nullptr, u"uuid:aabbcc"));
  AddPrinter(u"WsdBus", u"WSD-0002", false);
  SetText(u"SYSTEM\\CurrentControlSet\\Enum\\uuid:aabbcc\\UMB\\scan", u"Class", u"Image");
  SetText(u"SYSTEM\\CurrentControlSet\\Enum\\IPBusEnumRoot\\UMB\\x#UUID:AABBCC#1", u"LocationInformation",
          u"http://bus-host.example:80/dev");
  // IPP and UNC port names of network printers, and the same names on printers that are not.
  AddPrinter(u"Ipp", u"http://printhost:631/ipp/print", true);
  AddPrinter(u"HttpNotIpp", u"http://printhost:631/print", true);
  AddPrinter(u"Unc", u"\\\\srv01\\queue", true);
  AddPrinter(u"UncLocal", u"\\\\srv02\\queue", false);
  AddPrinter(u"Nothing", u"LPT1:", false);

  struct Case {
    const char16_t* printer;
    const char* address;  // null: none found
  } cases[] = {
      {u"Tcp", "10.1.2.3"},      {u"Lpr", "lpr-host.example"}, {u"Wsd", "fe80::1:2"}, {u"WsdBus", "bus-host.example"},
      {u"Ipp", "printhost:631"}, {u"HttpNotIpp", nullptr},     {u"Unc", "srv01"},     {u"UncLocal", nullptr},
      {u"Nothing", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.printer));
    char buf[64];
    std::memset(buf, 0x7f, sizeof buf);
    int32_t len = -1;
    const BOOL found = GetPrinterNetworkAddress(c.printer, buf, &len);
    if (!c.address) {
      EXPECT_FALSE(found);
      EXPECT_EQ(buf[0], 0x7f) << "untouched";
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_STREQ(buf, c.address);
    EXPECT_EQ(len, static_cast<int32_t>(std::strlen(c.address) + 1));
  }
}

TEST_F(PrinterAddressTest, AddressTooLongForTheBufferEndsTheLookupWithTheNeededSize) {
  const std::u16string host(64, u'h');
  ASSERT_TRUE(PlatformStoreAddPort(u"IP_long", host.c_str(), nullptr));
  AddPrinter(u"Long", u"IP_long", false);
  SetText(MonitorKey(u"Standard TCP/IP Port", u"IP_long"), u"IPAddress", u"10.0.0.1");
  char buf[64];
  std::memset(buf, 0x7f, sizeof buf);
  int32_t len = 0;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetPrinterNetworkAddress(u"Long", buf, &len));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(len, 65);
  for (char c : buf) ASSERT_EQ(c, 0x7f);
  // The authentication pop-up's bound holds it.
  char wide[260] = {};
  EXPECT_TRUE(GetPrinterNetworkAddressBounded(u"Long", wide, sizeof wide, &len));
  EXPECT_EQ(std::string(wide), std::string(64, 'h'));
  // 63 characters still fit 64 bytes.
  const std::u16string unc = u"\\\\" + std::u16string(63, u's') + u"\\q";
  EXPECT_EQ(GetUncPortHost(unc.c_str(), buf, 64, &len), AddressLookup::kFound);
  EXPECT_EQ(len, 64);
}

// Within an address scope every call, whatever its bound and with or without a buffer, answers what its own
// lookup would: the address, the needed size of one too long, none, and the buffer cleared first by the IPP
// and UNC sources. The port's address as the event began stands for the event on its thread; another thread
// and the next event see it changed.
TEST_F(PrinterAddressTest, AScopeAnswersEachBoundAsItsOwnLookupAndItsEndShowsAChangedPort) {
  ASSERT_TRUE(PlatformStoreAddPort(u"IP_10.1.2.3", u"10.1.2.3", nullptr));
  AddPrinter(u"Tcp", u"IP_10.1.2.3", false);
  ASSERT_TRUE(PlatformStoreAddPort(u"IP_long", std::u16string(64, u'h').c_str(), nullptr));
  AddPrinter(u"Long", u"IP_long", false);
  AddPrinter(u"Ipp", u"http://printhost:631/ipp/print", true);
  AddPrinter(u"Nothing", u"LPT1:", false);
  struct Answer {
    BOOL found;
    int32_t length;
    DWORD lastError;
    std::string bytes;
    bool operator==(const Answer&) const = default;
  };
  struct Call {
    size_t bound;
    bool buffer;
  };
  const Call calls[] = {{64, true}, {260, true}, {64, false}, {260, false}, {64, true}};
  auto ask = [](const char16_t* printer, const Call& c) {
    std::string buf(c.bound, '\x7f');
    int32_t length = -1;
    SetLastError(0xdeadbeef);
    const BOOL found = GetPrinterNetworkAddressBounded(printer, c.buffer ? buf.data() : nullptr, c.bound, &length);
    return Answer{found, length, GetLastError(), buf};
  };
  const char16_t* printers[] = {u"Tcp", u"Long", u"Ipp", u"Nothing"};
  std::vector<Answer> want;
  for (const char16_t* p : printers)
    for (const Call& c : calls) want.push_back(ask(p, c));
  EXPECT_EQ(want[0].bytes.substr(0, 9), std::string("10.1.2.3\0", 9));
  {
    const PrinterAddressScope event;
    size_t i = 0;
    for (const char16_t* p : printers)
      for (const Call& c : calls) {
        const Answer got = ask(p, c);
        EXPECT_TRUE(got == want[i]) << platform::WideToUtf8(p) << " call " << i % std::size(calls);
        ++i;
      }
    ASSERT_TRUE(PlatformStoreAddPort(u"IP_10.1.2.3", u"10.7.7.7", nullptr));
    EXPECT_TRUE(ask(u"Tcp", calls[0]) == want[0]);
    Answer onThread;
    std::thread([&] { onThread = ask(u"Tcp", calls[0]); }).join();
    EXPECT_EQ(onThread.bytes.substr(0, 9), std::string("10.7.7.7\0", 9));
  }
  EXPECT_EQ(ask(u"Tcp", calls[0]).bytes.substr(0, 9), std::string("10.7.7.7\0", 9));
}

TEST_F(PrinterAddressTest, MonitorValuesMustBeText) {
  ASSERT_TRUE(PlatformStoreAddPort(u"RDT_1", nullptr, nullptr));
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, MonitorKey(u"RDT Port", u"RDT_1").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const DWORD number = 0x0a000001;
  ASSERT_EQ(RegSetValueExW(k, u"IPAddress", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
  RegCloseKey(k);
  char buf[64] = {};
  int32_t len = 0;
  EXPECT_EQ(GetMonitorPortAddress(u"RDT_1", buf, 64, &len), AddressLookup::kNotFound);
  // A later monitor of the table still answers.
  SetText(MonitorKey(u"Digital Network Port", u"RDT_1"), u"TCP/IP Address", u"dn-host");
  EXPECT_EQ(GetMonitorPortAddress(u"RDT_1", buf, 64, &len), AddressLookup::kFound);
  EXPECT_STREQ(buf, "dn-host");
}

TEST(PrinterAddressNames, XcvNamesAndUrlHosts) {
  EXPECT_EQ(BuildXcvPortName(nullptr, u"IP_1"), u",XcvPort IP_1");
  EXPECT_EQ(BuildXcvPortName(u"\\\\srv", u"IP_1"), u"\\\\srv\\,XcvPort IP_1");
  struct Case {
    const char16_t* url;
    const char16_t* host;  // null: none
  } cases[] = {
      {u"http://[fe80::1]:5357/x", u"fe80::1"},
      {u"https://Host.Example/path", u"Host.Example"},
      {u"no-scheme//[::1]:80/x", u"::1"},  // not a URL the parser takes: the hand path
      {u"ftp-like:host:1", nullptr},
      {u"http:///path", nullptr},
  };
  for (const auto& c : cases) {
    WCHAR host[260] = {};
    const BOOL ok = GetHostFromUrl(c.url, host, 260);
    EXPECT_EQ(ok != FALSE, c.host != nullptr) << platform::WideToUtf8(c.url);
    if (c.host) {
      EXPECT_EQ(std::u16string(host), c.host);
    }
  }
  WCHAR small[5];
  ASSERT_TRUE(GetHostFromUrl(u"http://abcdefgh/", small, 5));
  EXPECT_EQ(std::u16string(small), u"abcd");
}

}  // namespace
