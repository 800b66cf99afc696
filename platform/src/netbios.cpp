// The NetBIOS-style adapter query over the machine's network interfaces (AF_PACKET addresses).
#include "platform/netbios.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

std::mutex g_mutex;
std::optional<std::vector<platform::NetbiosAdapter>> g_fixed;

std::vector<platform::NetbiosAdapter> MachineAdapters() {
  std::map<std::string, platform::NetbiosAdapter> byName;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    if (ll->sll_halen != 6) continue;
    platform::NetbiosAdapter adapter{};
    std::memcpy(adapter.address, ll->sll_addr, 6);
    if (std::all_of(adapter.address, adapter.address + 6, [](UCHAR b) { return b == 0; })) continue;
    byName.emplace(a->ifa_name, adapter);
  }
  freeifaddrs(list);
  std::vector<platform::NetbiosAdapter> out;
  for (auto& [name, adapter] : byName) {
    adapter.lana = static_cast<UCHAR>(out.size());
    out.push_back(adapter);
    if (out.size() > MAX_LANA) break;
  }
  return out;
}

// The machine's list as read last, and when: a caller's enumerate, reset and status calls follow each other
// within a moment, and each read of the interfaces is a round of netlink messages (50-100 us). A list is
// read again once it is a second old, so an adapter that comes or goes is seen.
std::optional<std::vector<platform::NetbiosAdapter>> g_machine;
std::chrono::steady_clock::time_point g_machine_read;
constexpr auto kMachineListLife = std::chrono::seconds(1);

std::vector<platform::NetbiosAdapter> Adapters() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_fixed) return *g_fixed;
  const auto now = std::chrono::steady_clock::now();
  if (!g_machine || now - g_machine_read >= kMachineListLife) {
    g_machine = MachineAdapters();
    g_machine_read = now;
  }
  return *g_machine;
}

UCHAR Answer(PNCB ncb, UCHAR code) {
  ncb->ncb_retcode = code;
  ncb->ncb_cmd_cplt = code;
  return code;
}

}  // namespace

UCHAR WINAPI Netbios(PNCB ncb) {
  if (!ncb) return NRC_ILLCMD;
  if (ncb->ncb_command & ASYNCH) return Answer(ncb, NRC_ILLCMD);
  const std::vector<platform::NetbiosAdapter> adapters = Adapters();
  auto find = [&](UCHAR lana) -> const platform::NetbiosAdapter* {
    for (const auto& a : adapters)
      if (a.lana == lana) return &a;
    return nullptr;
  };
  switch (ncb->ncb_command) {
    case NCBENUM: {
      if (!ncb->ncb_buffer || ncb->ncb_length < 1) return Answer(ncb, NRC_BUFLEN);
      const size_t room = std::min<size_t>(ncb->ncb_length - 1, MAX_LANA + 1);
      const size_t n = std::min(room, adapters.size());
      std::memset(ncb->ncb_buffer, 0, std::min<size_t>(ncb->ncb_length, sizeof(LANA_ENUM)));
      ncb->ncb_buffer[0] = static_cast<UCHAR>(n);
      for (size_t i = 0; i < n; ++i) ncb->ncb_buffer[1 + i] = adapters[i].lana;
      return Answer(ncb, NRC_GOODRET);
    }
    case NCBRESET:
      return Answer(ncb, find(ncb->ncb_lana_num) ? NRC_GOODRET : NRC_BRIDGE);
    case NCBASTAT: {
      const platform::NetbiosAdapter* a = find(ncb->ncb_lana_num);
      if (!a) return Answer(ncb, NRC_BRIDGE);
      if (!ncb->ncb_buffer || ncb->ncb_length < sizeof(ADAPTER_STATUS)) return Answer(ncb, NRC_BUFLEN);
      ADAPTER_STATUS status{};
      std::memcpy(status.adapter_address, a->address, 6);
      status.rev_major = 3;
      status.adapter_type = 0xFE;  // Ethernet
      std::memcpy(ncb->ncb_buffer, &status, sizeof(status));
      ncb->ncb_length = sizeof(ADAPTER_STATUS);
      return Answer(ncb, NRC_GOODRET);
    }
    default:
      return Answer(ncb, NRC_ILLCMD);
  }
}

namespace platform {

void SetNetbiosAdapters(const NetbiosAdapter* adapters, int count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fixed = std::vector<NetbiosAdapter>(adapters, adapters + (count > 0 ? count : 0));
}

void ClearNetbiosAdapters() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fixed.reset();
}

}  // namespace platform
