// The adapter query over the machine's own network interfaces, against the C library's list of them.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <platform/win32.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Address = std::array<UCHAR, 6>;

// What the query should list: every interface getifaddrs gives a 6-byte hardware address that is not all zero,
// loopback left out, in the order of the interfaces' names.
std::vector<Address> InterfacesOfTheCLibrary() {
  std::map<std::string, Address> byName;
  ifaddrs* list = nullptr;
  EXPECT_EQ(getifaddrs(&list), 0);
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || !a->ifa_name || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    if (ll->sll_halen != 6) continue;
    Address address;
    std::memcpy(address.data(), ll->sll_addr, 6);
    if (address != Address{}) byName.emplace(a->ifa_name, address);
  }
  freeifaddrs(list);
  std::vector<Address> out;
  for (auto& [name, address] : byName) out.push_back(address);
  return out;
}

// What the query answers: the LANAs it enumerates, each reset and asked for its status in turn.
std::vector<Address> AdaptersOfTheQuery() {
  LANA_ENUM lanas{};
  NCB ncb{};
  ncb.ncb_command = NCBENUM;
  ncb.ncb_buffer = reinterpret_cast<UCHAR*>(&lanas);
  ncb.ncb_length = sizeof(lanas);
  EXPECT_EQ(Netbios(&ncb), NRC_GOODRET);
  std::vector<Address> out;
  for (int i = 0; i < lanas.length; ++i) {
    EXPECT_EQ(lanas.lana[i], i) << "LANAs numbered in the order of the names";
    ncb = NCB{};
    ncb.ncb_command = NCBRESET;
    ncb.ncb_lana_num = lanas.lana[i];
    EXPECT_EQ(Netbios(&ncb), NRC_GOODRET);
    ADAPTER_STATUS status{};
    ncb = NCB{};
    ncb.ncb_command = NCBASTAT;
    ncb.ncb_lana_num = lanas.lana[i];
    ncb.ncb_buffer = reinterpret_cast<UCHAR*>(&status);
    ncb.ncb_length = sizeof(status);
    EXPECT_EQ(Netbios(&ncb), NRC_GOODRET);
    Address address;
    std::memcpy(address.data(), status.adapter_address, 6);
    out.push_back(address);
  }
  // The LANA after the last is not an adapter.
  ncb = NCB{};
  ncb.ncb_command = NCBRESET;
  ncb.ncb_lana_num = lanas.length;
  EXPECT_EQ(Netbios(&ncb), NRC_BRIDGE);
  return out;
}

std::string Text(const std::vector<Address>& list) {
  std::string text;
  char hex[4];
  for (const Address& a : list) {
    for (UCHAR b : a) {
      std::snprintf(hex, sizeof hex, "%02X", b);
      text += hex;
    }
    text += ' ';
  }
  return text;
}

// The tick count stands still for the case (the list is kept for a second of it) and runs again after.
class NetbiosMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    const ULONGLONG now = GetTickCount64();
    platform::SetFixedTickCount(&now);
  }
  void TearDown() override { platform::SetFixedTickCount(nullptr); }
};

TEST_F(NetbiosMachine, AdaptersAreTheInterfacesTheCLibraryLists) {
  platform::ClearNetbiosAdapters();
  const std::vector<Address> expected = InterfacesOfTheCLibrary();
  EXPECT_EQ(Text(AdaptersOfTheQuery()), Text(expected));
  // Asked again at once (the list kept for a moment) and after the moment has passed (read again).
  EXPECT_EQ(Text(AdaptersOfTheQuery()), Text(expected));
  platform::AdvanceFixedClock(1100);
  EXPECT_EQ(Text(AdaptersOfTheQuery()), Text(InterfacesOfTheCLibrary()));
}

}  // namespace
