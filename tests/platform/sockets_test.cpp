// Windows Sockets subset: start-up rules, a UDP exchange over loopback with select time-outs, receive
// errors as the platform reports them, and the address helpers.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

// Pairs one successful WSAStartup with one WSACleanup around each test. The start-up test below
// stays outside this fixture because it needs a process in which no start-up is in force.
class SocketsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  }
  void TearDown() override { EXPECT_EQ(WSACleanup(), 0); }

  // A UDP socket bound to an ephemeral loopback port; its address in *addr.
  static SOCKET BoundUdp(sockaddr_in* addr) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_NE(s, INVALID_SOCKET);
    // Port 0 lets the system pick a free port, and getsockname then tells which one it was. The
    // checks are EXPECTs because a function that returns a value can't use ASSERT. The caller
    // closes the socket.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    a.sin_port = 0;
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    int len = sizeof *addr;
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(addr), &len), 0);
    EXPECT_EQ(len, static_cast<int>(sizeof(sockaddr_in)));
    return s;
  }
};

TEST(SocketsStartup, VersionsAndTheStartupRule) {
  SetLastError(0xdeadbeef);
  EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);  // no WSAStartup yet
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

  // The version granted is the lower of the one asked for and 2.2, so 3.0 gets 2.2. A request for
  // 0.9 is refused, yet the data is still filled in. MAKEWORD takes the major version first, as
  // the low byte.
  struct Case {
    WORD asked;
    int result;
    WORD granted;
  } cases[] = {{MAKEWORD(1, 1), 0, MAKEWORD(1, 1)},
               {MAKEWORD(2, 2), 0, MAKEWORD(2, 2)},
               {MAKEWORD(3, 0), 0, MAKEWORD(2, 2)},
               {MAKEWORD(0, 9), WSAVERNOTSUPPORTED, MAKEWORD(2, 2)}};
  for (const auto& c : cases) {
    WSADATA data;
    EXPECT_EQ(WSAStartup(c.asked, &data), c.result) << c.asked;
    EXPECT_EQ(data.wVersion, c.granted) << c.asked;
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
    // Only a start-up that succeeded is balanced by a cleanup; one after the refused version would
    // find nothing to end.
    if (c.result == 0) {
      EXPECT_EQ(WSACleanup(), 0);
    }
  }
}

TEST_F(SocketsTest, UdpEchoOverLoopbackWithSelectTimeOuts) {
  sockaddr_in server_addr{}, client_addr{};
  SOCKET server = BoundUdp(&server_addr);
  SOCKET client = BoundUdp(&client_addr);
  // The client talks to one peer, as the device queries do.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&server_addr), sizeof server_addr), 0);

  // Nothing to read yet: select waits its time-out, answers 0 and empties the set.
  fd_set rfds;
  FD_ZERO(&rfds);
  FD_SET(server, &rfds);
  // 150 * 1000 microseconds are 150 ms. The check below accepts 140 ms, so a slightly early
  // wake-up doesn't fail the test.
  timeval tv{0, 150 * 1000};
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(select(0, &rfds, nullptr, nullptr, &tv), 0);
  auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(140));
  EXPECT_EQ(rfds.fd_count, 0u);

  // sizeof counts the terminator too, so 13 bytes travel: 12 characters and the zero. That is why
  // the received buffer can be compared as a C string.
  const char request[] = "get sysDescr";
  ASSERT_EQ(send(client, request, sizeof request, 0), static_cast<int>(sizeof request));

  // select rewrites the sets it is given, so they're built afresh before each call. Here both
  // sockets are asked about and only the server has something to read.
  FD_ZERO(&rfds);
  FD_SET(server, &rfds);
  FD_SET(client, &rfds);
  tv = {2, 0};
  ASSERT_EQ(select(0, &rfds, nullptr, nullptr, &tv), 1);
  EXPECT_TRUE(FD_ISSET(server, &rfds));
  EXPECT_FALSE(FD_ISSET(client, &rfds));
  ULONG waiting = 0;
  ASSERT_EQ(ioctlsocket(server, FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, sizeof request);

  char buf[64];
  sockaddr_in from{};
  int fromlen = sizeof from;
  int n = recvfrom(server, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromlen);
  ASSERT_EQ(n, static_cast<int>(sizeof request));
  EXPECT_STREQ(buf, request);
  EXPECT_EQ(from.sin_family, AF_INET);
  EXPECT_EQ(from.sin_port, client_addr.sin_port);
  EXPECT_STREQ(inet_ntoa(from.sin_addr), "127.0.0.1");

  // The reply goes to the address recvfrom reported. These five bytes carry no terminator, so the
  // client's side is compared by length.
  ASSERT_EQ(sendto(server, "reply", 5, 0, reinterpret_cast<sockaddr*>(&from), fromlen), 5);
  FD_ZERO(&rfds);
  FD_SET(client, &rfds);
  tv = {2, 0};
  ASSERT_EQ(select(0, &rfds, nullptr, nullptr, &tv), 1);
  unsigned long ul = 0;  // the C library's u_long works too
  ASSERT_EQ(ioctlsocket(client, FIONREAD, &ul), 0);
  EXPECT_EQ(ul, 5u);
  ASSERT_EQ(recv(client, buf, sizeof buf, 0), 5);
  EXPECT_EQ(std::string(buf, 5), "reply");

  // A writable socket shows in the write set at once.
  fd_set wfds;
  FD_ZERO(&wfds);
  FD_SET(client, &wfds);
  tv = {0, 0};
  EXPECT_EQ(select(0, nullptr, &wfds, nullptr, &tv), 1);

  EXPECT_EQ(closesocket(server), 0);
  EXPECT_EQ(closesocket(client), 0);
  SetLastError(0);
  EXPECT_EQ(closesocket(client), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(SocketsTest, ReceiveErrorsAnswerAsThePlatform) {
  sockaddr_in a{}, b{};
  SOCKET sa = BoundUdp(&a);
  SOCKET sb = BoundUdp(&b);
  char buf[8];

  // A receive time-out.
  DWORD ms = 100;
  ASSERT_EQ(setsockopt(sa, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms), 0);
  // The option is a DWORD of milliseconds, as on Windows, and must read back in the same form.
  DWORD back = 0;
  int len = sizeof back;
  ASSERT_EQ(getsockopt(sa, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&back), &len), 0);
  EXPECT_EQ(back, 100u);
  SetLastError(0);
  EXPECT_EQ(recv(sa, buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);

  // Non-blocking with nothing waiting.
  ULONG on = 1;
  // The 100 ms time-out is still set on this socket, but non-blocking mode wins: the answer is
  // "would block" at once and not a time-out.
  ASSERT_EQ(ioctlsocket(sa, FIONBIO, &on), 0);
  SetLastError(0);
  EXPECT_EQ(recv(sa, buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  // A datagram longer than the buffer: its start, and WSAEMSGSIZE.
  ASSERT_EQ(sendto(sb, "0123456789", 10, 0, reinterpret_cast<sockaddr*>(&a), sizeof a), 10);
  fd_set rfds;
  // Waiting for the datagram first matters because the socket is non-blocking here; a receive that
  // ran ahead of the delivery would report WSAEWOULDBLOCK instead.
  FD_ZERO(&rfds);
  FD_SET(sa, &rfds);
  timeval tv{2, 0};
  ASSERT_EQ(select(0, &rfds, nullptr, nullptr, &tv), 1);
  SetLastError(0);
  EXPECT_EQ(recv(sa, buf, 4, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(std::string(buf, 4), "0123");

  // A connected datagram socket whose peer went away hears a reset.
  ASSERT_EQ(closesocket(sb), 0);
  // Blocking mode comes back so that the receive below can wait for the reset to arrive. The send
  // itself still succeeds, and the error shows at the next receive. The 100 ms time-out set
  // earlier bounds the wait.
  ULONG off = 0;
  ASSERT_EQ(ioctlsocket(sa, FIONBIO, &off), 0);
  ASSERT_EQ(connect(sa, reinterpret_cast<sockaddr*>(&b), sizeof b), 0);
  ASSERT_EQ(send(sa, "x", 1, 0), 1);
  SetLastError(0);
  EXPECT_EQ(recv(sa, buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);

  // Unknown sockets, unknown options, empty selects.
  SetLastError(0);
  EXPECT_EQ(setsockopt(sa, SOL_SOCKET, 0x7777, reinterpret_cast<const char*>(&ms), sizeof ms), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
  EXPECT_EQ(recv(static_cast<SOCKET>(987654), buf, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  FD_ZERO(&rfds);
  // With an empty set and no others there is nothing to wait for, and Windows Sockets calls that
  // an invalid argument, even with a time-out given.
  EXPECT_EQ(select(0, &rfds, nullptr, nullptr, &tv), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(closesocket(sa), 0);
}

TEST_F(SocketsTest, AddressesAndNames) {
  // In the short form the last part fills the bytes that remain, so "10.1" means 10.0.0.1. The
  // broadcast address is a proper address whose value equals INADDR_NONE, so the result alone
  // can't tell it from a parse failure.
  struct Case {
    const char* text;
    ULONG value;
  } cases[] = {
      {"127.0.0.1", htonl(0x7f000001)}, {"192.168.1.20", htonl(0xc0a80114)}, {"10.1", htonl(0x0a000001)},
      {"255.255.255.255", INADDR_NONE}, {"printer.local", INADDR_NONE},      {"", INADDR_NONE},
      {"1.2.3.400", INADDR_NONE},
  };
  for (const auto& c : cases) EXPECT_EQ(inet_addr(c.text), c.value) << c.text;
  EXPECT_EQ(htons(0x1234), 0x3412);
  EXPECT_EQ(ntohl(htonl(0x01020304)), 0x01020304u);
  in_addr a;
  a.s_addr = inet_addr("10.20.30.40");
  EXPECT_STREQ(inet_ntoa(a), "10.20.30.40");

  for (const char* name : {"127.0.0.1", "localhost"}) {
    // The hostent belongs to the library and isn't freed here. The address is copied out with
    // memcpy, which needs no particular alignment.
    hostent* h = gethostbyname(name);
    ASSERT_NE(h, nullptr) << name;
    EXPECT_EQ(h->h_addrtype, AF_INET);
    EXPECT_EQ(h->h_length, 4);
    ASSERT_NE(h->h_addr_list[0], nullptr);
    ULONG addr;
    std::memcpy(&addr, h->h_addr, 4);
    EXPECT_EQ(addr, htonl(0x7f000001)) << name;
  }

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  ASSERT_EQ(getaddrinfo("127.0.0.1", "161", &hints, &res), 0);
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->ai_family, AF_INET);
  EXPECT_EQ(res->ai_socktype, SOCK_DGRAM);
  ASSERT_EQ(res->ai_addrlen, sizeof(sockaddr_in));
  auto* sin = reinterpret_cast<sockaddr_in*>(res->ai_addr);
  EXPECT_EQ(ntohs(sin->sin_port), 161);
  EXPECT_EQ(sin->sin_addr.s_addr, htonl(0x7f000001));
  freeaddrinfo(res);

  // AI_NUMERICHOST rules out a name lookup, so a host that isn't an address fails at once. The
  // result pointer stays null, which leaves nothing to free.
  hints.ai_flags = AI_NUMERICHOST;
  res = nullptr;
  EXPECT_EQ(getaddrinfo("not-a-number", nullptr, &hints, &res), EAI_NONAME);
  EXPECT_EQ(res, nullptr);
  EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);

  // The platform's fd_set macros.
  fd_set set;
  FD_ZERO(&set);
  FD_SET(5, &set);
  FD_SET(5, &set);
  FD_SET(7, &set);
  // The set is a list of sockets with a count, not a bit mask. Adding 5 twice stores it once, so
  // two entries remain for 5 and 7.
  EXPECT_EQ(set.fd_count, 2u);
  FD_CLR(5, &set);
  EXPECT_FALSE(FD_ISSET(5, &set));
  EXPECT_TRUE(FD_ISSET(7, &set));
  static_assert(sizeof(set.fd_array) / sizeof(set.fd_array[0]) == 64);
}

}  // namespace
