// Windows Sockets entry points: start-up, the socket table, argument checks, the platform's records; the
// host calls are in sockets_posix.cpp.
#include "platform/sockets.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "sockets_posix.h"

namespace {

namespace sock = platform::sock;

// Presents the Winsock calls on top of the host shim in platform::sock. WSAStartup and WSACleanup
// keep a start count, and calls that work on a socket first check that count and then look the
// handle up in a locked table. The handle is the host descriptor's own number, and the table
// remembers whether the socket is non-blocking. Shim functions return negative WSA codes, which
// Result turns into a last error and SOCKET_ERROR. Name lookups convert the shim's results into
// structures owned by the thread (gethostbyname) or by the caller (getaddrinfo).
struct SocketState {
  bool nonblocking = false;
};

// Number of successful WSAStartup calls not yet matched by WSACleanup; socket calls are refused
// while it is 0.
std::atomic<int> g_started{0};

// Guards the map returned by Sockets; hold it for each access to the map.
std::mutex& TableLock() {
  static std::mutex m;
  return m;
}
std::map<UINT_PTR, SocketState>& Sockets() {
  // Allocated once and never freed, so the table still exists for code that runs during process
  // exit.
  static auto* t = new std::map<UINT_PTR, SocketState>();
  return *t;
}

bool Started() {
  if (g_started.load() > 0) return true;
  SetLastError(WSANOTINITIALISED);
  return false;
}

// The state of a known socket (copied), or false with WSAENOTSOCK.
bool Known(SOCKET s, SocketState* state = nullptr) {
  // The lock covers just the lookup and the copy. It is released before the caller enters the
  // host, so a blocking receive on one socket does not stall the others.
  std::lock_guard<std::mutex> lock(TableLock());
  auto it = Sockets().find(s);
  if (it == Sockets().end()) {
    SetLastError(WSAENOTSOCK);
    return false;
  }
  if (state) *state = it->second;
  return true;
}

int Fd(SOCKET s) { return static_cast<int>(s); }

// Maps a shim result: negative values are WSA codes.
int Result(long rc) {
  if (rc < 0) {
    SetLastError(static_cast<DWORD>(-rc));
    return SOCKET_ERROR;
  }
  return static_cast<int>(rc);
}

// Takes a new host descriptor into the table. Assignment replaces an entry with the same number,
// so the recorded mode belongs to the new socket. The mode passed must match what is set on the
// descriptor.
SOCKET Register(int fd, bool nonblocking) {
  std::lock_guard<std::mutex> lock(TableLock());
  Sockets()[static_cast<UINT_PTR>(fd)] = SocketState{nonblocking};
  return static_cast<SOCKET>(fd);
}

// Storage behind the per-thread answers of gethostbyname.
struct HostRecord {
  std::string name;
  std::vector<ULONG> addrs;
  std::vector<char*> addr_list;
  char* aliases[1] = {nullptr};
  hostent h{};
};

}  // namespace

int WINAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
  // The error is returned directly and not stored as the last error, which is how WSAStartup
  // reports failure.
  if (!lpWSAData) return WSAEFAULT;
  // The major version is in the low byte: a request for 1.1 is 0x0101, and one for version 2.0 is
  // 0x0002.
  const BYTE major = LOBYTE(wVersionRequested), minor = HIBYTE(wVersionRequested);
  std::memset(lpWSAData, 0, sizeof *lpWSAData);
  lpWSAData->wHighVersion = MAKEWORD(2, 2);
  std::snprintf(lpWSAData->szDescription, sizeof lpWSAData->szDescription, "WinSock 2.0");
  std::snprintf(lpWSAData->szSystemStatus, sizeof lpWSAData->szSystemStatus, "Running");
  if (major < 1) {
    lpWSAData->wVersion = MAKEWORD(2, 2);
    return WSAVERNOTSUPPORTED;
  }
  // A request above 2.2 is answered with 2.2 and still succeeds; a lower one gets its own version
  // back. So 3.0 yields 2.2, while 1.1 yields 1.1.
  const bool above = major > 2 || (major == 2 && minor > 2);
  lpWSAData->wVersion = above ? MAKEWORD(2, 2) : wVersionRequested;
  // These two limits carry meaning only for version 1 callers; for version 2 they stay 0 from the
  // memset.
  if (major < 2) {
    lpWSAData->iMaxSockets = 32767;
    lpWSAData->iMaxUdpDg = 65467;
  }
  // Counted only on success, so a refused start-up needs no matching WSACleanup.
  ++g_started;
  return 0;
}

int WINAPI WSACleanup() {
  int cur = g_started.load();
  // A failed exchange reloads cur, so the loop retries with the current count and leaves once it
  // is 0. A plain decrement could take the count below zero when two threads clean up together.
  while (cur > 0)
    if (g_started.compare_exchange_weak(cur, cur - 1)) return 0;
  SetLastError(WSANOTINITIALISED);
  return SOCKET_ERROR;
}

// Socket errors share the thread's ordinary last error, so any later call that sets that value
// overwrites them.
int WINAPI WSAGetLastError() { return static_cast<int>(GetLastError()); }
void WINAPI WSASetLastError(int iError) { SetLastError(static_cast<DWORD>(iError)); }

SOCKET WINAPI socket(int af, int type, int protocol) {
  if (!Started()) return INVALID_SOCKET;
  int fd = sock::Socket(af, type, protocol);
  if (fd < 0) {
    SetLastError(static_cast<DWORD>(-fd));
    return INVALID_SOCKET;
  }
  return Register(fd, false);
}

int WINAPI closesocket(SOCKET s) {
  if (!Started()) return SOCKET_ERROR;
  {
    // The entry goes before the descriptor is closed. The host may reuse the number as soon as it
    // is closed, and a late erase could then remove another thread's new socket.
    std::lock_guard<std::mutex> lock(TableLock());
    if (!Sockets().erase(s)) {
      SetLastError(WSAENOTSOCK);
      return SOCKET_ERROR;
    }
  }
  return Result(sock::Close(Fd(s)));
}

int WINAPI bind(SOCKET s, const sockaddr* name, int namelen) {
  if (!Started() || !Known(s)) return SOCKET_ERROR;
  return Result(sock::Bind(Fd(s), name, namelen));
}

int WINAPI connect(SOCKET s, const sockaddr* name, int namelen) {
  if (!Started() || !Known(s)) return SOCKET_ERROR;
  return Result(sock::Connect(Fd(s), name, namelen));
}

int WINAPI listen(SOCKET s, int backlog) {
  if (!Started() || !Known(s)) return SOCKET_ERROR;
  // SOMAXCONN is a request for a large queue, not a count, so a concrete 4096 goes to the host;
  // other values pass through unchanged.
  return Result(sock::Listen(Fd(s), backlog == SOMAXCONN ? 4096 : backlog));
}

SOCKET WINAPI accept(SOCKET s, sockaddr* addr, int* addrlen) {
  SocketState st;
  if (!Started() || !Known(s, &st)) return INVALID_SOCKET;
  // Checked before the host accept, so a bad argument does not take a connection off the queue.
  if (addr && !addrlen) {
    SetLastError(WSAEFAULT);
    return INVALID_SOCKET;
  }
  int fd = sock::Accept(Fd(s), addr, addrlen);
  if (fd < 0) {
    SetLastError(static_cast<DWORD>(-fd));
    return INVALID_SOCKET;
  }
  // An accepted socket takes the listening socket's blocking mode.
  if (st.nonblocking) sock::SetNonBlocking(fd, true);
  // The recorded mode has to follow the descriptor's, because recvfrom reads it from the table to
  // choose its error code.
  return Register(fd, st.nonblocking);
}

int WINAPI shutdown(SOCKET s, int how) {
  if (!Started() || !Known(s)) return SOCKET_ERROR;
  // SD_RECEIVE, SD_SEND and SD_BOTH are 0, 1 and 2, the same as the host's values, so how needs no
  // translation.
  if (how < SD_RECEIVE || how > SD_BOTH) {
    SetLastError(WSAEINVAL);
    return SOCKET_ERROR;
  }
  return Result(sock::Shutdown(Fd(s), how));
}

int WINAPI sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
  if (!Started() || !Known(s)) return SOCKET_ERROR;
  // A null buffer is accepted with a length of 0, which can send an empty datagram. The test also
  // keeps a negative length from becoming a huge size_t.
  if (len < 0 || (!buf && len > 0)) {
    SetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  return Result(sock::Send(Fd(s), buf, static_cast<size_t>(len), flags, to, tolen));
}

int WINAPI send(SOCKET s, const char* buf, int len, int flags) { return sendto(s, buf, len, flags, nullptr, 0); }

int WINAPI recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
  SocketState st;
  if (!Started() || !Known(s, &st)) return SOCKET_ERROR;
  // The address room is checked before anything is taken off the socket.
  if (len < 0 || (!buf && len > 0) || (from && (!fromlen || *fromlen < static_cast<int>(sizeof(sockaddr_in))))) {
    SetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  // The shim needs the mode to tell "would block" from an expired receive timeout, as the host
  // reports both with the same errno.
  return Result(sock::Receive(Fd(s), buf, static_cast<size_t>(len), flags, from, fromlen, st.nonblocking));
}

int WINAPI recv(SOCKET s, char* buf, int len, int flags) { return recvfrom(s, buf, len, flags, nullptr, nullptr); }

int WINAPI __WSAFDIsSet(SOCKET s, PlatformFdSet* set) {
  if (!set) return 0;
  // The second bound keeps the scan inside the array when fd_count holds a larger number.
  for (UINT i = 0; i < set->fd_count && i < FD_SETSIZE; ++i)
    if (set->fd_array[i] == s) return 1;
  return 0;
}

// Flattens the three sets into one poll list, waits, then writes the ready sockets back. The first
// argument is ignored, as on the platform. With readfds {5, 7} and writefds {5}, the entries are 5
// for read, 7 for read and 5 for write; if the last two are ready, the sets become {7} and {5} and
// the result is 2. A timeout returns 0 with the sets emptied, and an error leaves them as they
// were.
int WINAPI select(int, PlatformFdSet* readfds, PlatformFdSet* writefds, PlatformFdSet* exceptfds,
                  const timeval* timeout) {
  if (!Started()) return SOCKET_ERROR;
  PlatformFdSet* sets[3] = {readfds, writefds, exceptfds};
  std::vector<sock::PollEntry> entries;
  std::vector<std::pair<int, UINT>> origin;  // set index, position
  for (int k = 0; k < 3; ++k) {
    if (!sets[k]) continue;
    // This bound keeps the reads below inside fd_array and guarantees that the ready copies fit
    // too.
    if (sets[k]->fd_count > FD_SETSIZE) {
      SetLastError(WSAEINVAL);
      return SOCKET_ERROR;
    }
    for (UINT i = 0; i < sets[k]->fd_count; ++i) {
      if (!Known(sets[k]->fd_array[i])) return SOCKET_ERROR;
      // Bit 1 << k marks the kind of wait: 1 for read, 2 for write, 4 for except. Poll tests the
      // same bits.
      entries.push_back(sock::PollEntry{Fd(sets[k]->fd_array[i]), 1 << k, 0});
      origin.emplace_back(k, i);
    }
  }
  if (entries.empty()) {
    SetLastError(WSAEINVAL);
    return SOCKET_ERROR;
  }
  // A negative wait means no limit and stands for a null timeout, while a timeout of zero returns
  // at once.
  long ms = -1;
  if (timeout) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) {
      SetLastError(WSAEINVAL);
      return SOCKET_ERROR;
    }
    // Microseconds round up, so 1500 becomes 2 ms and a wait of 1 microsecond does not turn into
    // an immediate return.
    ms = static_cast<long>(timeout->tv_sec) * 1000 + (static_cast<long>(timeout->tv_usec) + 999) / 1000;
  }
  int rc = sock::Poll(entries, ms);
  if (rc < 0) return Result(rc);
  // Rewrite each set to its ready sockets, in their order.
  int count = 0;
  // Results are gathered apart from the caller's sets, because origin still refers to positions in
  // those sets until the loop ends.
  PlatformFdSet ready[3];
  for (auto& r : ready) r.fd_count = 0;
  for (size_t e = 0; e < entries.size(); ++e) {
    auto [k, i] = origin[e];
    if (entries[e].ready) {
      ready[k].fd_array[ready[k].fd_count++] = sets[k]->fd_array[i];
      ++count;
    }
  }
  for (int k = 0; k < 3; ++k) {
    if (!sets[k]) continue;
    sets[k]->fd_count = ready[k].fd_count;
    for (UINT i = 0; i < ready[k].fd_count; ++i) sets[k]->fd_array[i] = ready[k].fd_array[i];
  }
  return count;
}

int WINAPI ioctlsocket(SOCKET s, LONG cmd, ULONG* argp) {
  if (!Started() || !Known(s)) return SOCKET_ERROR;
  if (!argp) {
    SetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  if (cmd == FIONREAD) {
    uint32_t n = 0;
    int rc = sock::BytesWaiting(Fd(s), &n);
    if (rc < 0) return Result(rc);
    *argp = n;
    return 0;
  }
  if (cmd == FIONBIO) {
    // The host mode changes first, so a failure leaves the recorded mode untouched.
    int rc = sock::SetNonBlocking(Fd(s), *argp != 0);
    if (rc < 0) return Result(rc);
    std::lock_guard<std::mutex> lock(TableLock());
    auto it = Sockets().find(s);
    // Looked up again because the lock was not held in between and another thread may have closed
    // the socket.
    if (it != Sockets().end()) it->second.nonblocking = *argp != 0;
    return 0;
  }
  SetLastError(WSAEINVAL);
  return SOCKET_ERROR;
}

// Overload for callers whose variable is an unsigned long rather than a ULONG. It works on a ULONG
// copy and writes back only on success.
int WINAPI ioctlsocket(SOCKET s, LONG cmd, unsigned long* argp) {
  // Null is passed on so that the start-up and handle checks still come before WSAEFAULT.
  if (!argp) return ioctlsocket(s, cmd, static_cast<ULONG*>(nullptr));
  ULONG v = static_cast<ULONG>(*argp);
  int rc = ioctlsocket(s, cmd, &v);
  if (rc == 0) *argp = v;
  return rc;
}

int WINAPI setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  if (!Started() || !Known(s)) return SOCKET_ERROR;
  return Result(sock::SetOption(Fd(s), level, optname, optval, optlen));
}

int WINAPI getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  if (!Started() || !Known(s)) return SOCKET_ERROR;
  return Result(sock::GetOption(Fd(s), level, optname, optval, optlen));
}

int WINAPI getsockname(SOCKET s, sockaddr* name, int* namelen) {
  if (!Started() || !Known(s)) return SOCKET_ERROR;
  return Result(sock::SockName(Fd(s), name, namelen, false));
}

int WINAPI getpeername(SOCKET s, sockaddr* name, int* namelen) {
  if (!Started() || !Known(s)) return SOCKET_ERROR;
  return Result(sock::SockName(Fd(s), name, namelen, true));
}

ULONG WINAPI inet_addr(const char* cp) { return sock::ParseIPv4(cp); }

char* WINAPI inet_ntoa(in_addr in) {
  thread_local char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", in.S_un.S_un_b.s_b1, in.S_un.S_un_b.s_b2, in.S_un.S_un_b.s_b3,
                in.S_un.S_un_b.s_b4);
  return text;
}

// Swaps the bytes without testing the host's order, so it relies on a little-endian host: 80
// (0x0050) becomes 0x5000. The same swap undoes itself, which is why ntohs calls it.
USHORT WINAPI htons(USHORT v) { return static_cast<USHORT>((v >> 8) | (v << 8)); }
USHORT WINAPI ntohs(USHORT v) { return htons(v); }
ULONG WINAPI htonl(ULONG v) { return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24); }
ULONG WINAPI ntohl(ULONG v) { return htonl(v); }

// The result points into storage owned by the calling thread. It stays valid until that thread's
// next successful lookup and must not be freed.
hostent* WINAPI gethostbyname(const char* name) {
  if (!Started()) return nullptr;
  std::string wanted = name && *name ? std::string(name) : sock::HostName();
  std::vector<sock::Resolved> found;
  // Asking for one family and one socket type keeps the resolver from listing an address once per
  // socket type.
  int rc = sock::Resolve(wanted.c_str(), nullptr, AI_CANONNAME, AF_INET, SOCK_STREAM, 0, &found);
  if (rc < 0) {
    SetLastError(static_cast<DWORD>(-rc));
    return nullptr;
  }
  thread_local HostRecord rec;
  // front() is valid because Resolve returns an error rather than an empty list.
  rec.name = found.front().canonname.empty() ? wanted : found.front().canonname;
  rec.addrs.clear();
  for (const auto& r : found) {
    if (r.addr.size() < 8) continue;
    ULONG a;
    std::memcpy(&a, r.addr.data() + 4, 4);  // sin_addr of a sockaddr_in
    rec.addrs.push_back(a);
  }
  rec.addr_list.clear();
  // Pointers are taken only once addrs is complete, since a growing vector moves its elements and
  // would leave them dangling.
  for (auto& a : rec.addrs) rec.addr_list.push_back(reinterpret_cast<char*>(&a));
  rec.addr_list.push_back(nullptr);
  rec.h.h_name = rec.name.data();
  rec.h.h_aliases = rec.aliases;
  rec.h.h_addrtype = AF_INET;
  rec.h.h_length = 4;
  rec.h.h_addr_list = rec.addr_list.data();
  return &rec.h;
}

int WINAPI getaddrinfo(const char* pNodeName, const char* pServiceName, const addrinfo* pHints, addrinfo** ppResult) {
  // Cleared first, so the caller sees a null list on each error path that follows.
  if (ppResult) *ppResult = nullptr;
  if (!Started()) return WSANOTINITIALISED;
  if (!ppResult) {
    SetLastError(WSAEINVAL);
    return WSAEINVAL;
  }
  if (!pNodeName && !pServiceName) {
    SetLastError(WSAHOST_NOT_FOUND);
    return WSAHOST_NOT_FOUND;
  }
  std::vector<sock::Resolved> found;
  int rc = sock::Resolve(pNodeName, pServiceName, pHints ? pHints->ai_flags : 0, pHints ? pHints->ai_family : AF_UNSPEC,
                         pHints ? pHints->ai_socktype : 0, pHints ? pHints->ai_protocol : 0, &found);
  if (rc < 0) {
    SetLastError(static_cast<DWORD>(-rc));
    // The code is the return value as well as the last error, so the shim's negative result is
    // negated for both.
    return -rc;
  }
  // Each entry is one block: the record, its address, then its canonical name.
  addrinfo* head = nullptr;
  addrinfo** tail = &head;
  for (const auto& r : found) {
    // An IPv4 entry with the name "host" takes the record, 16 bytes of address and 5 bytes of name
    // with its terminator.
    size_t size = sizeof(addrinfo) + r.addr.size() + (r.canonname.empty() ? 0 : r.canonname.size() + 1);
    auto* block = new (std::nothrow) unsigned char[size];
    if (!block) {
      // The entries linked so far form a complete list, as ai_next is zeroed in each block, so
      // they can be freed together.
      freeaddrinfo(head);
      SetLastError(WSA_NOT_ENOUGH_MEMORY);
      return WSA_NOT_ENOUGH_MEMORY;
    }
    std::memset(block, 0, size);
    auto* ai = reinterpret_cast<addrinfo*>(block);
    ai->ai_family = r.family;
    ai->ai_socktype = r.socktype;
    ai->ai_protocol = r.protocol;
    ai->ai_addrlen = r.addr.size();
    ai->ai_addr = reinterpret_cast<sockaddr*>(block + sizeof(addrinfo));
    std::memcpy(ai->ai_addr, r.addr.data(), r.addr.size());
    if (!r.canonname.empty()) {
      ai->ai_canonname = reinterpret_cast<char*>(block + sizeof(addrinfo) + r.addr.size());
      std::memcpy(ai->ai_canonname, r.canonname.c_str(), r.canonname.size() + 1);
    }
    *tail = ai;
    // tail points at the link to fill next, which keeps the resolver's order and needs no special
    // case for the first entry.
    tail = &ai->ai_next;
  }
  *ppResult = head;
  return 0;
}

void WINAPI freeaddrinfo(addrinfo* pAddrInfo) {
  while (pAddrInfo) {
    // The link is read before its block is deleted. One delete per entry is enough, because the
    // address and name share the record's block, so pass only lists built by getaddrinfo above.
    // Null is accepted.
    addrinfo* next = pAddrInfo->ai_next;
    delete[] reinterpret_cast<unsigned char*>(pAddrInfo);
    pAddrInfo = next;
  }
}
