// The NetBIOS-style adapter query over the machine's network interfaces (AF_PACKET addresses).
#include "platform/netbios.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/threads.h"

namespace {

std::mutex g_mutex;
std::optional<std::vector<platform::NetbiosAdapter>> g_fixed;

// The adapters of the machine's interfaces by name: each interface with a 6-byte hardware address that is not
// all zero, loopback left out.
using AdaptersByName = std::map<std::string, platform::NetbiosAdapter>;

void AddAdapter(AdaptersByName& byName, const char* name, unsigned flags, const UCHAR* address, size_t length) {
  if ((flags & IFF_LOOPBACK) || length != 6) return;
  platform::NetbiosAdapter adapter{};
  std::memcpy(adapter.address, address, 6);
  if (std::all_of(adapter.address, adapter.address + 6, [](UCHAR b) { return b == 0; })) return;
  byName.emplace(name, adapter);
}

// The interfaces as the C library lists them (getifaddrs: their hardware addresses are the AF_PACKET entries).
bool ListedByCLibrary(AdaptersByName& byName) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || !a->ifa_name || a->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    AddAdapter(byName, a->ifa_name, a->ifa_flags, ll->sll_addr, ll->sll_halen);
  }
  freeifaddrs(list);
  return true;
}

// The same read from the kernel's list of links alone. getifaddrs asks for the links (whose hardware addresses
// are all this needs) and then for every address of every interface as well, in a second round of netlink
// messages with a socket it binds and names first: the links alone take 6 system calls instead of 10 and about
// a third of the time. False when the list cannot be read whole (the caller then asks the C library).
bool ListedByKernel(AdaptersByName& byName) {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return false;
  struct {
    nlmsghdr header;
    ifinfomsg link;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETLINK;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.link.ifi_family = AF_UNSPEC;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  bool done = false, whole = true;
  if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
    whole = false;
  // Room for a few links per message (each is 1.5 KB or so; the kernel fills no more than a reader takes);
  // a message cut short fails the whole list. On the heap, whose pages a process has touched already, rather
  // than on pages of the stack this deep that it may not have.
  constexpr size_t kRoom = 8192;
  std::unique_ptr<nlmsghdr[]> held(new (std::nothrow) nlmsghdr[kRoom / sizeof(nlmsghdr)]);
  if (!held) whole = false;
  char* const room = reinterpret_cast<char*>(held.get());
  while (whole && !done) {
    iovec io{room, kRoom};
    sockaddr_nl from{};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    ssize_t got = ::recvmsg(fd, &message, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || (message.msg_flags & MSG_TRUNC)) {
      whole = false;
      break;
    }
    if (from.nl_pid != 0) continue;  // not the kernel's
    for (auto* h = reinterpret_cast<nlmsghdr*>(room); NLMSG_OK(h, static_cast<size_t>(got)); h = NLMSG_NEXT(h, got)) {
      if (h->nlmsg_seq != request.header.nlmsg_seq) continue;
      // A list changed while it was read is not whole either.
      if (h->nlmsg_type == NLMSG_ERROR || (h->nlmsg_flags & NLM_F_DUMP_INTR)) {
        whole = false;
        break;
      }
      if (h->nlmsg_type == NLMSG_DONE) {
        done = true;
        break;
      }
      if (h->nlmsg_type != RTM_NEWLINK || h->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) continue;
      const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(h));
      const UCHAR* address = nullptr;
      size_t addressLength = 0;
      std::string name;
      int rest = static_cast<int>(IFLA_PAYLOAD(h));
      for (auto* a = IFLA_RTA(link); RTA_OK(a, rest); a = RTA_NEXT(a, rest)) {
        const size_t length = RTA_PAYLOAD(a);
        if (a->rta_type == IFLA_ADDRESS) {
          address = static_cast<const UCHAR*>(RTA_DATA(a));
          addressLength = length;
        } else if (a->rta_type == IFLA_IFNAME) {
          const char* text = static_cast<const char*>(RTA_DATA(a));
          name.assign(text, strnlen(text, length));
        }
      }
      if (address && !name.empty()) AddAdapter(byName, name.c_str(), link->ifi_flags, address, addressLength);
    }
  }
  ::close(fd);
  return whole && done;
}

std::vector<platform::NetbiosAdapter> MachineAdapters() {
  AdaptersByName byName;
  if (!ListedByKernel(byName)) {
    byName.clear();
    if (!ListedByCLibrary(byName)) return {};
  }
  std::vector<platform::NetbiosAdapter> out;
  for (auto& [name, adapter] : byName) {
    adapter.lana = static_cast<UCHAR>(out.size());
    out.push_back(adapter);
    if (out.size() > MAX_LANA) break;
  }
  return out;
}

// The machine's list as read last, and when (the tick count, which tests can fix and move): a caller's
// enumerate, reset and status calls follow each other within a moment, and each read of the interfaces is a
// round of netlink messages (50-100 us). A list is read again once it is a second old, so an adapter that comes
// or goes is seen.
std::optional<std::vector<platform::NetbiosAdapter>> g_machine;
ULONGLONG g_machine_read = 0;
constexpr ULONGLONG kMachineListLifeMs = 1000;

std::vector<platform::NetbiosAdapter> Adapters() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_fixed) return *g_fixed;
  const ULONGLONG now = GetTickCount64();
  if (!g_machine || now < g_machine_read || now - g_machine_read >= kMachineListLifeMs) {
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
