// The POSIX side of the Windows Sockets layer. Its interface uses only plain types, so that the file with
// the platform's socket records (sockets.cpp) and the file with the host's (sockets_posix.cpp) never meet.
//
// Socket addresses cross in the platform's layout (family values of the platform); the host side converts.
// Results: >= 0 on success, or minus a WSAE* code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::sock {

int Socket(int af, int type, int protocol);
int Close(int fd);
int Bind(int fd, const void* addr, int len);
int Connect(int fd, const void* addr, int len);
int Listen(int fd, int backlog);
// *len in: room at addr; out: the address length.
int Accept(int fd, void* addr, int* len);
int Shutdown(int fd, int how);
int SockName(int fd, void* addr, int* len, bool peer);

// nonblocking tells a time-out (WSAETIMEDOUT) from no data (WSAEWOULDBLOCK). addr may be null.
long Send(int fd, const void* buf, size_t len, int flags, const void* addr, int addr_len);
long Receive(int fd, void* buf, size_t len, int flags, void* addr, int* addr_len, bool nonblocking);

// Waits for readiness. Each entry: fd and the wanted events (bit 0 read, 1 write, 2 except); answers the
// events found in `ready`. timeout_ms < 0: no end.
struct PollEntry {
  int fd;
  int want;
  int ready;
};
int Poll(std::vector<PollEntry>& entries, long timeout_ms);

int BytesWaiting(int fd, uint32_t* count);
int SetNonBlocking(int fd, bool on);
// Options with the platform's level and name.
int SetOption(int fd, int level, int name, const void* value, int len);
int GetOption(int fd, int level, int name, void* value, int* len);

// This machine's host name.
std::string HostName();

// inet_addr: network-order address, or 0xffffffff.
uint32_t ParseIPv4(const char* text);

// Name resolution in the platform's terms.
struct Resolved {
  int family;  // platform value
  int socktype;
  int protocol;
  std::vector<unsigned char> addr;  // platform layout
  std::string canonname;
};
int Resolve(const char* node, const char* service, int flags, int family, int socktype, int protocol,
            std::vector<Resolved>* out);

}  // namespace platform::sock
