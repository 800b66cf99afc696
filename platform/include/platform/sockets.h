// Platform layer: the Windows Sockets subset, over POSIX sockets.
//
// - Records keep the platform's names and layouts (WSADATA, sockaddr_in, in_addr, hostent, addrinfo,
//   fd_set as a count and an array of SOCKETs). They share names with the POSIX socket headers, so a file
//   that uses this API must not include <sys/socket.h>, <netinet/in.h>, <arpa/inet.h> or <netdb.h>; when
//   one of those came first, this part of the layer is left out of that file.
// - <sys/select.h> (which the C library pulls into most files anyway) is taken in first; from here on
//   fd_set and the FD_* macros are the platform's. timeval is the C library's record (same field names).
// - A SOCKET is the host descriptor. Every call needs a WSAStartup first (WSANOTINITIALISED otherwise).
// - Errors: SOCKET_ERROR / INVALID_SOCKET / NULL and the WSAE* code in WSAGetLastError (the thread's last
//   error). A receive that times out under SO_RCVTIMEO answers WSAETIMEDOUT, a non-blocking one with no
//   data WSAEWOULDBLOCK, a datagram longer than the buffer WSAEMSGSIZE (the buffer holds its start), and a
//   datagram socket whose peer port is closed WSAECONNRESET.
#pragma once

#include <sys/select.h>

#include "platform/errors.h"
#include "platform/types.h"

#if defined(_SYS_SOCKET_H) || defined(_NETINET_IN_H) || defined(_ARPA_INET_H) || defined(_NETDB_H)
#define PLATFORM_WINSOCK_LEFT_OUT 1
#else

#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef FD_ZERO
#define fd_set PlatformFdSet

using SOCKET = UINT_PTR;
#define INVALID_SOCKET (static_cast<SOCKET>(~static_cast<SOCKET>(0)))
#define SOCKET_ERROR (-1)

// Error codes.
#define WSABASEERR 10000
#define WSAEINTR 10004L
#define WSAEBADF 10009L
#define WSAEACCES 10013L
#define WSAEFAULT 10014L
#define WSAEINVAL 10022L
#define WSAEMFILE 10024L
#define WSAEWOULDBLOCK 10035L
#define WSAEINPROGRESS 10036L
#define WSAEALREADY 10037L
#define WSAENOTSOCK 10038L
#define WSAEDESTADDRREQ 10039L
#define WSAEMSGSIZE 10040L
#define WSAEPROTOTYPE 10041L
#define WSAENOPROTOOPT 10042L
#define WSAEPROTONOSUPPORT 10043L
#define WSAESOCKTNOSUPPORT 10044L
#define WSAEOPNOTSUPP 10045L
#define WSAEPFNOSUPPORT 10046L
#define WSAEAFNOSUPPORT 10047L
#define WSAEADDRINUSE 10048L
#define WSAEADDRNOTAVAIL 10049L
#define WSAENETDOWN 10050L
#define WSAENETUNREACH 10051L
#define WSAENETRESET 10052L
#define WSAECONNABORTED 10053L
#define WSAECONNRESET 10054L
#define WSAENOBUFS 10055L
#define WSAEISCONN 10056L
#define WSAENOTCONN 10057L
#define WSAESHUTDOWN 10058L
#define WSAETIMEDOUT 10060L
#define WSAECONNREFUSED 10061L
#define WSAEHOSTDOWN 10064L
#define WSAEHOSTUNREACH 10065L
#define WSASYSNOTREADY 10091L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L
#define WSATYPE_NOT_FOUND 10109L
#define WSAHOST_NOT_FOUND 11001L
#define WSATRY_AGAIN 11002L
#define WSANO_RECOVERY 11003L
#define WSANO_DATA 11004L
#define WSA_NOT_ENOUGH_MEMORY 8L

#define EAI_AGAIN WSATRY_AGAIN
#define EAI_BADFLAGS WSAEINVAL
#define EAI_FAIL WSANO_RECOVERY
#define EAI_FAMILY WSAEAFNOSUPPORT
#define EAI_MEMORY WSA_NOT_ENOUGH_MEMORY
#define EAI_NONAME WSAHOST_NOT_FOUND
#define EAI_NODATA WSANO_DATA
#define EAI_SERVICE WSATYPE_NOT_FOUND
#define EAI_SOCKTYPE WSAESOCKTNOSUPPORT

// Families, types, protocols, addresses.
#define AF_UNSPEC 0
#define AF_INET 2
#define AF_INET6 23
#define PF_UNSPEC AF_UNSPEC
#define PF_INET AF_INET
#define PF_INET6 AF_INET6
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_RAW 3
#define IPPROTO_IP 0
#define IPPROTO_ICMP 1
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17
#define INADDR_ANY static_cast<ULONG>(0x00000000)
#define INADDR_LOOPBACK 0x7f000001
#define INADDR_BROADCAST static_cast<ULONG>(0xffffffff)
#define INADDR_NONE 0xffffffff

// Options, flags, control codes.
#define SOL_SOCKET 0xffff
#define SO_DEBUG 0x0001
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_BROADCAST 0x0020
#define SO_LINGER 0x0080
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define TCP_NODELAY 0x0001
#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4
#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2
#undef FIONREAD  // the C library's ioctl values, when <sys/ioctl.h> came first
#undef FIONBIO
#define FIONREAD static_cast<LONG>(0x4004667F)
#define FIONBIO static_cast<LONG>(0x8004667E)
#define SOMAXCONN 0x7fffffff
#define AI_PASSIVE 0x00000001
#define AI_CANONNAME 0x00000002
#define AI_NUMERICHOST 0x00000004
#define AI_NUMERICSERV 0x00000008
#define AI_ADDRCONFIG 0x00000400
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
};
using LPWSADATA = WSADATA*;
static_assert(sizeof(WSADATA) == 408);
static_assert(offsetof(WSADATA, szDescription) == 16);

struct in_addr {
  union {
    struct {
      UCHAR s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    struct {
      USHORT s_w1, s_w2;
    } S_un_w;
    ULONG S_addr;
  } S_un;
};
#define s_addr S_un.S_addr
static_assert(sizeof(in_addr) == 4);

struct in6_addr {
  union {
    UCHAR Byte[16];
    USHORT Word[8];
  } u;
};
#define s6_addr u.Byte

struct sockaddr {
  USHORT sa_family;
  CHAR sa_data[14];
};
struct sockaddr_in {
  SHORT sin_family;
  USHORT sin_port;
  in_addr sin_addr;
  CHAR sin_zero[8];
};
struct sockaddr_in6 {
  SHORT sin6_family;
  USHORT sin6_port;
  ULONG sin6_flowinfo;
  in6_addr sin6_addr;
  ULONG sin6_scope_id;
};
struct sockaddr_storage {
  SHORT ss_family;
  CHAR ss_pad1[6];
  LONGLONG ss_align;
  CHAR ss_pad2[112];
};
static_assert(sizeof(sockaddr) == 16 && sizeof(sockaddr_in) == 16 && sizeof(sockaddr_in6) == 28);
static_assert(sizeof(sockaddr_storage) == 128);
using SOCKADDR = sockaddr;
using PSOCKADDR = sockaddr*;
using LPSOCKADDR = sockaddr*;
using SOCKADDR_IN = sockaddr_in;
using PSOCKADDR_IN = sockaddr_in*;
using IN_ADDR = in_addr;

struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
};
#define h_addr h_addr_list[0]
using HOSTENT = hostent;
using LPHOSTENT = hostent*;

struct addrinfo {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  size_t ai_addrlen;
  char* ai_canonname;
  sockaddr* ai_addr;
  addrinfo* ai_next;
};
using ADDRINFOA = addrinfo;
using PADDRINFOA = addrinfo*;
static_assert(offsetof(addrinfo, ai_canonname) == 24 && offsetof(addrinfo, ai_addr) == 32);

struct linger {
  USHORT l_onoff;
  USHORT l_linger;
};

using TIMEVAL = timeval;
using PTIMEVAL = timeval*;

// The platform's fd_set: up to FD_SETSIZE sockets listed in an array.
#ifndef PLATFORM_FD_SETSIZE
#define PLATFORM_FD_SETSIZE 64
#endif
#define FD_SETSIZE PLATFORM_FD_SETSIZE
struct PlatformFdSet {
  UINT fd_count;
  SOCKET fd_array[FD_SETSIZE];
};

inline void PlatformFdAdd(SOCKET s, PlatformFdSet* set) {
  UINT i = 0;
  for (; i < set->fd_count; ++i)
    if (set->fd_array[i] == s) return;
  if (set->fd_count < FD_SETSIZE) set->fd_array[set->fd_count++] = s;
}
inline void PlatformFdRemove(SOCKET s, PlatformFdSet* set) {
  for (UINT i = 0; i < set->fd_count; ++i)
    if (set->fd_array[i] == s) {
      for (; i + 1 < set->fd_count; ++i) set->fd_array[i] = set->fd_array[i + 1];
      --set->fd_count;
      return;
    }
}
PLATFORM_API int WINAPI __WSAFDIsSet(SOCKET s, PlatformFdSet* set);
#define FD_ZERO(set) (static_cast<PlatformFdSet*>(set)->fd_count = 0)
#define FD_SET(fd, set) PlatformFdAdd(static_cast<SOCKET>(fd), (set))
#define FD_CLR(fd, set) PlatformFdRemove(static_cast<SOCKET>(fd), (set))
#define FD_ISSET(fd, set) __WSAFDIsSet(static_cast<SOCKET>(fd), (set))

// Start-up. Answers 0 or the error code (not through the last error). Versions 1.0 to 2.2 are granted as
// asked, later ones as 2.2.
PLATFORM_API int WINAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
PLATFORM_API int WINAPI WSACleanup();
PLATFORM_API int WINAPI WSAGetLastError();
PLATFORM_API void WINAPI WSASetLastError(int iError);

PLATFORM_API SOCKET WINAPI socket(int af, int type, int protocol);
PLATFORM_API int WINAPI closesocket(SOCKET s);
PLATFORM_API int WINAPI bind(SOCKET s, const sockaddr* name, int namelen);
PLATFORM_API int WINAPI connect(SOCKET s, const sockaddr* name, int namelen);
PLATFORM_API int WINAPI listen(SOCKET s, int backlog);
PLATFORM_API SOCKET WINAPI accept(SOCKET s, sockaddr* addr, int* addrlen);
PLATFORM_API int WINAPI shutdown(SOCKET s, int how);
PLATFORM_API int WINAPI send(SOCKET s, const char* buf, int len, int flags);
PLATFORM_API int WINAPI recv(SOCKET s, char* buf, int len, int flags);
PLATFORM_API int WINAPI sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen);
PLATFORM_API int WINAPI recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen);
// nfds is ignored. The sets are rewritten to the ready sockets; the answer is their number, 0 on time-out.
// A NULL timeout waits without end. All three sets empty: WSAEINVAL.
PLATFORM_API int WINAPI select(int nfds, PlatformFdSet* readfds, PlatformFdSet* writefds, PlatformFdSet* exceptfds,
                               const timeval* timeout);
PLATFORM_API int WINAPI ioctlsocket(SOCKET s, LONG cmd, ULONG* argp);
PLATFORM_API int WINAPI ioctlsocket(SOCKET s, LONG cmd, unsigned long* argp);
// SO_RCVTIMEO / SO_SNDTIMEO take a DWORD of milliseconds; BOOL options a BOOL.
PLATFORM_API int WINAPI setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
PLATFORM_API int WINAPI getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
PLATFORM_API int WINAPI getsockname(SOCKET s, sockaddr* name, int* namelen);
PLATFORM_API int WINAPI getpeername(SOCKET s, sockaddr* name, int* namelen);

// Addresses and names. inet_ntoa and gethostbyname answer per-thread records valid until the thread's next
// call.
PLATFORM_API ULONG WINAPI inet_addr(const char* cp);
PLATFORM_API char* WINAPI inet_ntoa(in_addr in);
PLATFORM_API USHORT WINAPI htons(USHORT hostshort);
PLATFORM_API USHORT WINAPI ntohs(USHORT netshort);
PLATFORM_API ULONG WINAPI htonl(ULONG hostlong);
PLATFORM_API ULONG WINAPI ntohl(ULONG netlong);
PLATFORM_API hostent* WINAPI gethostbyname(const char* name);
// Answers 0 or the error code (EAI_*, which are WSA codes).
PLATFORM_API int WINAPI getaddrinfo(const char* pNodeName, const char* pServiceName, const addrinfo* pHints,
                                    addrinfo** ppResult);
PLATFORM_API void WINAPI freeaddrinfo(addrinfo* pAddrInfo);

#endif  // PLATFORM_WINSOCK_LEFT_OUT
