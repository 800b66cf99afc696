// Host side of the Windows Sockets layer: POSIX calls, errno to WSAE* codes, address family and option
// translation.
#include "sockets_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::sock {
namespace {

// The platform's values where they differ from the host's.
constexpr int kWinAfInet6 = 23;
constexpr int kWinSolSocket = 0xffff;

// Gives the positive WSA code for a host errno. Fail negates it, so that shim results below zero
// are errors and the rest are values.
int WsaFromErrno(int e) {
  switch (e) {
    case EINTR:
      return 10004;
    case EBADF:
      return 10038;  // not a socket
    case EACCES:
    case EPERM:
      return 10013;
    case EFAULT:
      return 10014;
    case EINVAL:
      return 10022;
    case EMFILE:
    case ENFILE:
      return 10024;
#if EAGAIN != EWOULDBLOCK
    // Where the two names share one value, a second case label would not compile, hence the
    // preprocessor test.
    case EWOULDBLOCK:
#endif
    case EAGAIN:
      return 10035;
    case EINPROGRESS:
      return 10036;
    case EALREADY:
      return 10037;
    case ENOTSOCK:
      return 10038;
    case EDESTADDRREQ:
      return 10039;
    case EMSGSIZE:
      return 10040;
    case EPROTOTYPE:
      return 10041;
    case ENOPROTOOPT:
      return 10042;
    case EPROTONOSUPPORT:
      return 10043;
    case ESOCKTNOSUPPORT:
      return 10044;
    case EOPNOTSUPP:
      return 10045;
    case EPFNOSUPPORT:
      return 10046;
    case EAFNOSUPPORT:
      return 10047;
    case EADDRINUSE:
      return 10048;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ENETRESET:
      return 10052;
    case ECONNABORTED:
      return 10053;
    case ECONNRESET:
    case EPIPE:
      return 10054;
    case ENOBUFS:
    case ENOMEM:
      return 10055;
    case EISCONN:
      return 10056;
    case ENOTCONN:
      return 10057;
    case ESHUTDOWN:
      return 10058;
    case ETIMEDOUT:
      return 10060;
    case ECONNREFUSED:
      return 10061;
    case EHOSTDOWN:
      return 10064;
    case EHOSTUNREACH:
      return 10065;
    // An errno without an entry is reported as WSAEINVAL, so a code callers must tell apart needs
    // its own case.
    default:
      return 10022;
  }
}

// Only IPv6 is numbered differently. Other families, including 0 for unspecified and 2 for IPv4,
// pass through as they are.
int HostFamily(int win) { return win == kWinAfInet6 ? AF_INET6 : win; }
int WinFamily(int host) { return host == AF_INET6 ? kWinAfInet6 : host; }

// Platform-layout address -> host layout. Same field layout for IPv4 and IPv6; only the family differs.
bool ToHost(const void* addr, int len, sockaddr_storage* out, socklen_t* out_len) {
  // The family field takes the first 2 bytes, so a shorter address cannot be read, and one longer
  // than the storage would overrun it.
  if (!addr || len < 2 || static_cast<size_t>(len) > sizeof(sockaddr_storage)) return false;
  std::memset(out, 0, sizeof *out);
  std::memcpy(out, addr, static_cast<size_t>(len));
  uint16_t fam;
  std::memcpy(&fam, addr, 2);
  out->ss_family = static_cast<sa_family_t>(HostFamily(fam));
  // A truncated IPv4 or IPv6 address is refused here, and the callers report it as WSAEFAULT
  // instead of asking the host.
  if (out->ss_family == AF_INET && len < static_cast<int>(sizeof(sockaddr_in))) return false;
  if (out->ss_family == AF_INET6 && len < static_cast<int>(sizeof(sockaddr_in6))) return false;
  *out_len = static_cast<socklen_t>(len);
  return true;
}

// Host address -> platform layout into (addr, *len); the length needed is always stored.
int FromHost(const sockaddr_storage& in, socklen_t in_len, void* addr, int* len) {
  // A caller who did not ask for the address gets success and nothing is written. SockName, where
  // the address is the whole point, checks for null itself.
  if (!addr || !len) return 0;
  if (*len < static_cast<int>(in_len)) {
    *len = static_cast<int>(in_len);
    return -10014;  // WSAEFAULT
  }
  // The host address is const, so the family is replaced in a copy before the bytes go out.
  sockaddr_storage copy = in;
  uint16_t fam = static_cast<uint16_t>(WinFamily(in.ss_family));
  std::memcpy(&copy, &fam, 2);
  std::memcpy(addr, &copy, in_len);
  *len = static_cast<int>(in_len);
  return 0;
}

// Reads errno, so call it straight after the failed host call, before anything else can change it.
int Fail() { return -WsaFromErrno(errno); }

}  // namespace

int Socket(int af, int type, int protocol) {
  // 2 is IPv4 on both sides. Other families are refused before the host sees them, because their
  // numbers are not translated.
  if (af != 2 && af != kWinAfInet6) return -10047;  // WSAEAFNOSUPPORT
  // The close-on-exec flag keeps programs started by this process from inheriting the socket.
  int fd = ::socket(HostFamily(af), type | SOCK_CLOEXEC, protocol);
  return fd < 0 ? Fail() : fd;
}

int Close(int fd) { return ::close(fd) == 0 ? 0 : Fail(); }

int Bind(int fd, const void* addr, int len) {
  sockaddr_storage ss;
  socklen_t sl;
  // -10014 is WSAEFAULT, given for an address that is null, too short or too long.
  if (!ToHost(addr, len, &ss, &sl)) return -10014;
  return ::bind(fd, reinterpret_cast<sockaddr*>(&ss), sl) == 0 ? 0 : Fail();
}

int Connect(int fd, const void* addr, int len) {
  sockaddr_storage ss;
  socklen_t sl;
  if (!ToHost(addr, len, &ss, &sl)) return -10014;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&ss), sl) == 0) return 0;
  // A non-blocking connect in progress reads "would block" on the platform.
  return errno == EINPROGRESS ? -10035 : Fail();
}

int Listen(int fd, int backlog) { return ::listen(fd, backlog) == 0 ? 0 : Fail(); }

int Accept(int fd, void* addr, int* len) {
  sockaddr_storage ss{};
  socklen_t sl = sizeof ss;
  int c = ::accept4(fd, reinterpret_cast<sockaddr*>(&ss), &sl, SOCK_CLOEXEC);
  if (c < 0) return Fail();
  // The host has already created the connection by now. If its address does not fit, the caller
  // gets no handle, so the descriptor is closed here or it would leak.
  if (addr && len && FromHost(ss, sl, addr, len) != 0) {
    ::close(c);
    return -10014;
  }
  return c;
}

int Shutdown(int fd, int how) { return ::shutdown(fd, how) == 0 ? 0 : Fail(); }

// One routine for both ends: peer selects the remote address, otherwise the socket's own. On entry
// *len is the room at addr; afterwards it is the size of the address, also when the room was too
// small.
int SockName(int fd, void* addr, int* len, bool peer) {
  sockaddr_storage ss{};
  socklen_t sl = sizeof ss;
  int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &sl)
                : ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &sl);
  if (rc != 0) return Fail();
  if (!addr || !len) return -10014;
  return FromHost(ss, sl, addr, len);
}

long Send(int fd, const void* buf, size_t len, int flags, const void* addr, int addr_len) {
  sockaddr_storage ss;
  socklen_t sl = 0;
  // With no address sl stays 0 and the host sends to the connected peer, which is the path send
  // takes.
  if (addr && !ToHost(addr, addr_len, &ss, &sl)) return -10014;
  ssize_t n;
  do {
    // The low three flag bits (out-of-band, peek, don't route) have the same values on both sides;
    // higher bits differ and are dropped. MSG_NOSIGNAL makes writing to a closed connection fail
    // with EPIPE, reported as 10054, instead of raising a signal that could end the process.
    n = ::sendto(fd, buf, len, (flags & 7) | MSG_NOSIGNAL, addr ? reinterpret_cast<sockaddr*>(&ss) : nullptr, sl);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? Fail() : n;
}

// Uses recvmsg because its msg_flags tell whether a datagram was cut off, which a plain recvfrom
// would not show. A result of 0 is passed on as success, which on a stream means the peer closed
// its side.
long Receive(int fd, void* buf, size_t len, int flags, void* addr, int* addr_len, bool nonblocking) {
  sockaddr_storage ss{};
  iovec iov{buf, len};
  msghdr msg{};
  msg.msg_name = &ss;
  msg.msg_namelen = sizeof ss;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  ssize_t n;
  do n = ::recvmsg(fd, &msg, flags & 7);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    // Saved at once because the getsockopt below may overwrite errno.
    const int err = errno;
    // On a blocking socket this errno means the receive timeout ran out, so it becomes
    // WSAETIMEDOUT (10060); on a non-blocking one it is WSAEWOULDBLOCK (10035).
    if (err == EAGAIN || err == EWOULDBLOCK) return nonblocking ? -10035 : -10060;
    int type = 0;
    socklen_t tl = sizeof type;
    ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &tl);
    // An ICMP "port unreachable" for an earlier datagram surfaces as a reset on the platform.
    if (err == ECONNREFUSED && type == SOCK_DGRAM) return -10054;
    return -WsaFromErrno(err);
  }
  // Connected streams give no sender address; the name length is then 0 and the caller's address
  // stays untouched.
  if (addr && addr_len && msg.msg_namelen > 0) {
    int rc = FromHost(ss, msg.msg_namelen, addr, addr_len);
    if (rc != 0) return rc;
  }
  if (msg.msg_flags & MSG_TRUNC) return -10040;  // WSAEMSGSIZE: the buffer holds the datagram's start
  return n;
}

// Waits on the entries and stores the outcome in each entry's ready field. The return value is 0
// both for a timeout and for ready sockets, so the caller counts the ready fields itself. An entry
// can report only bits it asked for in want.
int Poll(std::vector<PollEntry>& entries, long timeout_ms) {
  std::vector<pollfd> fds;
  for (const auto& e : entries) {
    short ev = 0;
    if (e.want & 1) ev |= POLLIN;
    if (e.want & 2) ev |= POLLOUT;
    if (e.want & 4) ev |= POLLPRI;
    fds.push_back(pollfd{e.fd, ev, 0});
  }
  int rc;
  do rc = ::poll(fds.data(), fds.size(), timeout_ms < 0 ? -1 : static_cast<int>(timeout_ms));
  while (rc < 0 && errno == EINTR);
  if (rc < 0) return Fail();
  for (size_t i = 0; i < entries.size(); ++i) {
    short r = fds[i].revents;
    // The descriptor is not open, so the whole call fails with WSAENOTSOCK rather than marking one
    // entry.
    if (r & POLLNVAL) return -10038;
    int ready = 0;
    // A closed or failed connection reads as readable (the receive then reports it), as on the platform.
    if ((entries[i].want & 1) && (r & (POLLIN | POLLHUP | POLLERR))) ready |= 1;
    if ((entries[i].want & 2) && (r & POLLOUT)) ready |= 2;
    // POLLERR counts here because the platform reports a failed non-blocking connect through the
    // except set.
    if ((entries[i].want & 4) && (r & (POLLPRI | POLLERR))) ready |= 4;
    entries[i].ready = ready;
  }
  return 0;
}

int BytesWaiting(int fd, uint32_t* count) {
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) != 0) return Fail();
  *count = static_cast<uint32_t>(n < 0 ? 0 : n);
  return 0;
}

int SetNonBlocking(int fd, bool on) {
  // The current flags are read first so that only the non-blocking bit changes and the others
  // survive.
  int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0) return Fail();
  fl = on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, fl) == 0 ? 0 : Fail();
}

namespace {

// Platform (level, name) -> host (level, name); false when not offered.
bool MapOption(int level, int name, int* hl, int* hn) {
  // The names are written as numbers because the SO_ constants in this scope are the host's. For
  // example (0xffff, 0x1002) becomes (SOL_SOCKET, SO_RCVBUF). *hl may be set even when the result
  // is false, so use the outputs only after true.
  if (level == kWinSolSocket) {
    *hl = SOL_SOCKET;
    switch (name) {
      case 0x0001:
        *hn = SO_DEBUG;
        return true;
      case 0x0004:
        *hn = SO_REUSEADDR;
        return true;
      case 0x0008:
        *hn = SO_KEEPALIVE;
        return true;
      case 0x0020:
        *hn = SO_BROADCAST;
        return true;
      case 0x0080:
        *hn = SO_LINGER;
        return true;
      case 0x1001:
        *hn = SO_SNDBUF;
        return true;
      case 0x1002:
        *hn = SO_RCVBUF;
        return true;
      case 0x1005:
        *hn = SO_SNDTIMEO;
        return true;
      case 0x1006:
        *hn = SO_RCVTIMEO;
        return true;
      case 0x1007:
        *hn = SO_ERROR;
        return true;
      case 0x1008:
        *hn = SO_TYPE;
        return true;
    }
    return false;
  }
  // The TCP level has the same number on both sides, so it is compared directly; TCP_NODELAY is
  // the one option offered there.
  if (level == IPPROTO_TCP && name == 0x0001) {
    *hl = IPPROTO_TCP;
    *hn = TCP_NODELAY;
    return true;
  }
  return false;
}

}  // namespace

int SetOption(int fd, int level, int name, const void* value, int len) {
  int hl, hn;
  if (!MapOption(level, name, &hl, &hn)) return -10042;  // WSAENOPROTOOPT
  if (!value) return -10014;
  // The platform passes timeouts as 32-bit milliseconds and the host wants a timeval: 2500 becomes
  // 2 seconds and 500000 microseconds. 0 means no timeout on both sides.
  if (hn == SO_RCVTIMEO || hn == SO_SNDTIMEO) {
    if (len < 4) return -10014;
    uint32_t ms;
    std::memcpy(&ms, value, 4);
    timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    return ::setsockopt(fd, hl, hn, &tv, sizeof tv) == 0 ? 0 : Fail();
  }
  // The platform's linger record is two 16-bit fields and the host's is two ints, so the fields
  // are copied one by one. The bytes 01 00 05 00 mean on, 5 seconds.
  if (hn == SO_LINGER && hl == SOL_SOCKET) {
    if (len < 4) return -10014;
    uint16_t on, secs;
    std::memcpy(&on, value, 2);
    std::memcpy(&secs, static_cast<const char*>(value) + 2, 2);
    ::linger l{on ? 1 : 0, secs};
    return ::setsockopt(fd, hl, hn, &l, sizeof l) == 0 ? 0 : Fail();
  }
  int v = 0;
  // A value shorter than 4 bytes is taken from its first byte and widened to an int, so a flag
  // stored in a single byte works.
  if (len >= 4)
    std::memcpy(&v, value, 4);
  else if (len >= 1)
    v = *static_cast<const unsigned char*>(value);
  else
    return -10014;
  return ::setsockopt(fd, hl, hn, &v, sizeof v) == 0 ? 0 : Fail();
}

int GetOption(int fd, int level, int name, void* value, int* len) {
  int hl, hn;
  if (!MapOption(level, name, &hl, &hn)) return -10042;
  // Each option is returned in exactly 4 bytes, so less room is refused before the host is asked.
  if (!value || !len || *len < 4) return -10014;
  if (hn == SO_RCVTIMEO || hn == SO_SNDTIMEO) {
    timeval tv{};
    socklen_t sl = sizeof tv;
    if (::getsockopt(fd, hl, hn, &tv, &sl) != 0) return Fail();
    // The reverse of the conversion in SetOption: 2 seconds and 500000 microseconds give 2500.
    uint32_t ms = static_cast<uint32_t>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
    std::memcpy(value, &ms, 4);
    *len = 4;
    return 0;
  }
  if (hn == SO_LINGER && hl == SOL_SOCKET) {
    ::linger l{};
    socklen_t sl = sizeof l;
    if (::getsockopt(fd, hl, hn, &l, &sl) != 0) return Fail();
    // Packed back into two 16-bit fields, which fill the 4 bytes promised to the caller.
    uint16_t parts[2] = {static_cast<uint16_t>(l.l_onoff), static_cast<uint16_t>(l.l_linger)};
    std::memcpy(value, parts, 4);
    *len = 4;
    return 0;
  }
  int v = 0;
  socklen_t sl = sizeof v;
  if (::getsockopt(fd, hl, hn, &v, &sl) != 0) return Fail();
  // The pending error arrives as a host errno and callers compare it with WSA codes, so it is
  // translated; 0 still means no error.
  if (hn == SO_ERROR && v) v = WsaFromErrno(v);
  std::memcpy(value, &v, 4);
  *len = 4;
  return 0;
}

std::string HostName() {
  char buf[256] = {};
  // The buffer starts zeroed and its last byte is never offered to the host, so a cut-off name is
  // still terminated.
  if (::gethostname(buf, sizeof buf - 1) != 0) return "localhost";
  return buf;
}

uint32_t ParseIPv4(const char* text) {
  in_addr a{};
  if (!text || !*text || ::inet_aton(text, &a) == 0) return 0xffffffffu;
  return a.s_addr;
}

// Looks a name up on the host and appends the results, with platform family numbers, to out. It
// returns 0 or a negative WSA code. Resolved owns copies of the address and name, so nothing
// refers to the host's list after it is freed.
int Resolve(const char* node, const char* service, int flags, int family, int socktype, int protocol,
            std::vector<Resolved>* out) {
  addrinfo hints{};
  // Flags with the platform's values -> host values.
  if (flags & 0x1) hints.ai_flags |= AI_PASSIVE;
  // Bits are moved over one at a time because the numbers can differ between the two sides; a flag
  // not listed here is dropped.
  if (flags & 0x2) hints.ai_flags |= AI_CANONNAME;
  if (flags & 0x4) hints.ai_flags |= AI_NUMERICHOST;
  if (flags & 0x8) hints.ai_flags |= AI_NUMERICSERV;
  if (flags & 0x400) hints.ai_flags |= AI_ADDRCONFIG;
  hints.ai_family = HostFamily(family);
  hints.ai_socktype = socktype;
  hints.ai_protocol = protocol;
  addrinfo* res = nullptr;
  int rc = ::getaddrinfo(node, service, &hints, &res);
  if (rc != 0) {
    // The resolver has its own error numbers, separate from errno, so WsaFromErrno cannot be used
    // here.
    switch (rc) {
      case EAI_AGAIN:
        return -11002;
      case EAI_FAIL:
        return -11003;
      case EAI_FAMILY:
        return -10047;
      case EAI_MEMORY:
        // WSA_NOT_ENOUGH_MEMORY is 8, outside the usual 10000 range.
        return -8;
      case EAI_SERVICE:
        return -10109;
      case EAI_SOCKTYPE:
        return -10044;
      case EAI_BADFLAGS:
        return -10022;
#ifdef EAI_NODATA
      case EAI_NODATA:
        return -11004;
#endif
      default:
        return -11001;  // host not found
    }
  }
  for (addrinfo* p = res; p; p = p->ai_next) {
    // Families other than IPv4 and IPv6 are left out, as WinFamily would pass on their host
    // numbers.
    if (p->ai_family != AF_INET && p->ai_family != AF_INET6) continue;
    Resolved r;
    r.family = WinFamily(p->ai_family);
    r.socktype = p->ai_socktype;
    r.protocol = p->ai_protocol;
    sockaddr_storage ss{};
    std::memcpy(&ss, p->ai_addr, p->ai_addrlen);
    r.addr.resize(p->ai_addrlen);
    // The room offered is exactly the size of the address, so FromHost cannot fail for lack of
    // space here.
    int len = static_cast<int>(p->ai_addrlen);
    FromHost(ss, p->ai_addrlen, r.addr.data(), &len);
    if (p->ai_canonname) r.canonname = p->ai_canonname;
    out->push_back(std::move(r));
  }
  ::freeaddrinfo(res);
  // An empty result is turned into an error (WSANO_DATA), which lets gethostbyname read the first
  // entry without a check. The test looks at the whole vector, so out should be empty on entry.
  return out->empty() ? -11004 : 0;
}

}  // namespace platform::sock
